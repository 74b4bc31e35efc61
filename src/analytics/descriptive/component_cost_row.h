#pragma once
// The cost of one cost component for a cohort type, calendar year and group.

#include <cstdint>
#include <string>
#include <tuple>

#include "tables/column.h"

namespace corvane {

struct ComponentCostRow {
  std::string cohort_type;
  std::int32_t year = 0;
  std::string group;      // "scd" or "non_scd"
  std::string component;  // "lpr", "lmdb", "primary_care" or "hospital_drugs"
  double total_cost = 0;
  double share_of_group = 0;  // of the group's annual total cost
  double mean_cost = 0;       // per covered person-year

  static constexpr auto columns = std::make_tuple(
      column("cohort_type", &ComponentCostRow::cohort_type),
      column("year", &ComponentCostRow::year), column("group", &ComponentCostRow::group),
      column("component", &ComponentCostRow::component),
      column("total_cost", &ComponentCostRow::total_cost),
      column("share_of_group", &ComponentCostRow::share_of_group),
      column("mean_cost", &ComponentCostRow::mean_cost));

  bool operator==(const ComponentCostRow&) const = default;
};

}  // namespace corvane

#pragma once
// The "scd" minus "non_scd" gap of one component's total cost for a cohort type
// and year.

#include <cstdint>
#include <string>
#include <tuple>

#include "tables/column.h"

namespace corvane {

struct ComponentGapRow {
  std::string cohort_type;
  std::int32_t year = 0;
  std::string component;
  double scd_total = 0;
  double non_scd_total = 0;  // 0 when the year has no "non_scd" row
  double diff = 0;
  double ratio = 0;

  static constexpr auto columns = std::make_tuple(
      column("cohort_type", &ComponentGapRow::cohort_type), column("year", &ComponentGapRow::year),
      column("component", &ComponentGapRow::component),
      column("scd_total", &ComponentGapRow::scd_total),
      column("non_scd_total", &ComponentGapRow::non_scd_total),
      column("diff", &ComponentGapRow::diff), column("ratio", &ComponentGapRow::ratio));

  bool operator==(const ComponentGapRow&) const = default;
};

}  // namespace corvane

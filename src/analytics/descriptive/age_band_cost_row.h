#pragma once
// The cost of one age band for a cohort type, calendar year and group.

#include <cstdint>
#include <string>
#include <tuple>

#include "tables/column.h"

namespace corvane {

struct AgeBandCostRow {
  std::string cohort_type;
  std::int32_t year = 0;
  std::string group;     // "scd" or "non_scd"
  std::string age_band;  // "0-5", "6-11", "12-17", "18+" or "missing"
  std::uint64_t person_years = 0;
  double total_cost = 0;
  double mean_cost = 0;  // per covered person-year

  static constexpr auto columns = std::make_tuple(
      column("cohort_type", &AgeBandCostRow::cohort_type), column("year", &AgeBandCostRow::year),
      column("group", &AgeBandCostRow::group), column("age_band", &AgeBandCostRow::age_band),
      column("person_years", &AgeBandCostRow::person_years),
      column("total_cost", &AgeBandCostRow::total_cost),
      column("mean_cost", &AgeBandCostRow::mean_cost));

  bool operator==(const AgeBandCostRow&) const = default;
};

}  // namespace corvane

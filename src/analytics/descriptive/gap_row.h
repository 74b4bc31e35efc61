#pragma once
// The "scd" minus "non_scd" gap of one annual figure for a cohort type and year.

#include <cstdint>
#include <string>
#include <tuple>

#include "tables/column.h"

namespace corvane {

struct GapRow {
  std::string cohort_type;
  std::int32_t year = 0;
  std::string metric;  // "total_cost", "mean_cost_per_person_year" or "mean_cost_per_person"
  double scd_value = 0;
  double non_scd_value = 0;
  double diff = 0;
  double ratio = 0;

  static constexpr auto columns =
      std::make_tuple(column("cohort_type", &GapRow::cohort_type), column("year", &GapRow::year),
                      column("metric", &GapRow::metric), column("scd_value", &GapRow::scd_value),
                      column("non_scd_value", &GapRow::non_scd_value),
                      column("diff", &GapRow::diff), column("ratio", &GapRow::ratio));

  bool operator==(const GapRow&) const = default;
};

}  // namespace corvane

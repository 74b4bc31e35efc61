#pragma once
// One robustness scenario figure, a line of protocol_robustness_results.

#include <string>
#include <tuple>

#include "tables/column.h"

namespace corvane {

struct RobustnessRow {
  // "winsorized_99", "trim_top_1pct", "full_lookback_proxy", "matching_ratio_1",
  // "matching_ratio_2" or "matching_caliper_15"
  std::string analysis;
  // "annual_mean_gap", "entry_year_cutoff", "pairs" or "matched_cases"
  std::string metric;
  double value = 0;

  static constexpr auto columns = std::make_tuple(column("analysis", &RobustnessRow::analysis),
                                                  column("metric", &RobustnessRow::metric),
                                                  column("value", &RobustnessRow::value));

  bool operator==(const RobustnessRow&) const = default;
};

}  // namespace corvane

#pragma once
// One diagnosis-age band of the expanded 0-17 analysis, a line of
// protocol_expanded_age_0_17_results: the cost per person-year of each group.

#include <string>
#include <tuple>

#include "tables/column.h"

namespace corvane {

struct ExpandedAgeResultRow {
  std::string dx_age_band;  // "0-5", "6-11" or "12-17"
  double scd = 0;
  double non_scd = 0;
  double diff = 0;   // scd - non_scd
  double ratio = 0;  // scd / non_scd, 0 when non_scd is 0

  static constexpr auto columns = std::make_tuple(
      column("dx_age_band", &ExpandedAgeResultRow::dx_age_band),
      column("scd", &ExpandedAgeResultRow::scd), column("non_scd", &ExpandedAgeResultRow::non_scd),
      column("diff", &ExpandedAgeResultRow::diff), column("ratio", &ExpandedAgeResultRow::ratio));

  bool operator==(const ExpandedAgeResultRow&) const = default;
};

}  // namespace corvane

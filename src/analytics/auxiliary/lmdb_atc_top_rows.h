#pragma once
// The top ATC codes of the latest year, per group.

#include <cstdint>
#include <span>
#include <vector>

#include "analytics/auxiliary/lmdb_atc_summary_row.h"

namespace corvane {

// Copies of at most `top_n` rows per group from the latest year of `summary_rows`
// (the largest year over both groups, so a group without rows in that year gives
// none): the "SCD" block first, then "Non-SCD"; within a block by `dispenses`
// descending, equal sums keeping their order in `summary_rows`. `top_n` 0 gives
// no rows. Expects `dispenses` never NaN, as the summary of whole counts gives.
std::vector<LmdbAtcSummaryRow> select_top_latest_year(
    std::span<const LmdbAtcSummaryRow> summary_rows, std::uint64_t top_n);

}  // namespace corvane

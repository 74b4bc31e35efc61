/*
 * Picks the codes with the most dispensings in the latest year of finished summary rows: the SCD
 * block, then Non-SCD.
 */
#include "analytics/auxiliary/lmdb_atc_top_rows.h"

#include <algorithm>
#include <string_view>

namespace corvane {

std::vector<LmdbAtcSummaryRow> select_top_latest_year(
    std::span<const LmdbAtcSummaryRow> summary_rows, std::uint64_t top_n) {
  std::vector<LmdbAtcSummaryRow> top;
  if (summary_rows.empty() || top_n == 0) return top;

  // Starting from the first row's year keeps the maximum correct with no sentinel value.
  std::int32_t latest_year = summary_rows.front().year;
  for (const LmdbAtcSummaryRow& row : summary_rows) latest_year = std::max(latest_year, row.year);

  for (const std::string_view group : {kLmdbAtcScdGroup, kLmdbAtcNonScdGroup}) {
    std::vector<const LmdbAtcSummaryRow*> block;
    for (const LmdbAtcSummaryRow& row : summary_rows) {
      // Pointers into summary_rows, so that only the rows kept are copied.
      if (row.year == latest_year && row.group == group) block.push_back(&row);
    }
    // Stable: a row moves ahead only when its sum is strictly greater.
    std::stable_sort(block.begin(), block.end(),
                     [](const LmdbAtcSummaryRow* a, const LmdbAtcSummaryRow* b) {
                       return a->dispenses > b->dispenses;
                     });
    // For example, a top_n of 2 over dispenses 5, 9, 5 keeps 9 and then the first 5; a top_n above
    // the block size keeps the whole block.
    const std::size_t keep = static_cast<std::size_t>(std::min<std::uint64_t>(top_n, block.size()));
    for (std::size_t i = 0; i < keep; ++i) top.push_back(*block[i]);
  }
  return top;
}

}  // namespace corvane

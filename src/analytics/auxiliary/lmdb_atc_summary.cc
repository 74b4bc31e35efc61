#include "analytics/auxiliary/lmdb_atc_summary.h"

#include <algorithm>

namespace corvane {

bool LmdbAtcAccumulator::KeyLess::operator()(KeyView a, KeyView b) const {
  if (a.year != b.year) return a.year < b.year;
  if (a.is_scd != b.is_scd) return !a.is_scd;  // false first
  // string_view compares as unsigned bytes, a proper prefix first.
  return a.atc_code < b.atc_code;
}

LmdbAtcAccumulator::LmdbAtcAccumulator(std::span<const std::int32_t> kept_years)
    : kept_years_(kept_years.begin(), kept_years.end()) {
  std::sort(kept_years_.begin(), kept_years_.end());
  kept_years_.erase(std::unique(kept_years_.begin(), kept_years_.end()), kept_years_.end());
}

bool LmdbAtcAccumulator::keeps_year(std::int32_t year) const {
  return std::binary_search(kept_years_.begin(), kept_years_.end(), year);
}

void LmdbAtcAccumulator::add(const LmdbAtcRowView& row, bool is_scd) {
  const KeyView key{row.year, is_scd, row.atc_code};
  auto at = sums_.lower_bound(key);
  if (at == sums_.end() || KeyLess{}(key, at->first)) {
    at = sums_.emplace_hint(at, Key{row.year, is_scd, std::string(row.atc_code)}, Sums{});
  }
  at->second.dispenses += row.dispenses;
  at->second.packages += row.packages;
  at->second.volume += row.volume;
}

std::vector<LmdbAtcSummaryRow> LmdbAtcAccumulator::summary_rows() const {
  // Keys of one (year, group) are adjacent in key order, so each group total is
  // the sum over one run of keys.
  std::vector<LmdbAtcSummaryRow> rows;
  rows.reserve(sums_.size());
  auto run_start = sums_.begin();
  while (run_start != sums_.end()) {
    const std::int32_t year = run_start->first.year;
    const bool is_scd = run_start->first.is_scd;
    auto run_end = run_start;
    double total = 0;
    for (; run_end != sums_.end() && run_end->first.year == year && run_end->first.is_scd == is_scd;
         ++run_end) {
      total += run_end->second.dispenses;
    }
    for (auto at = run_start; at != run_end; ++at) {
      const Sums& sums = at->second;
      rows.push_back({year, std::string(is_scd ? kLmdbAtcScdGroup : kLmdbAtcNonScdGroup),
                      at->first.atc_code, sums.dispenses, sums.packages, sums.volume,
                      total > 0 ? sums.dispenses / total : 0.0});
    }
    run_start = run_end;
  }
  return rows;
}

}  // namespace corvane

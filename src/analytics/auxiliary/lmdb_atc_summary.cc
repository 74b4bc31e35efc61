/*
 * Keeps running LMDB ATC sums per (year, group, code) key, spread over shards, and turns them into
 * ordered summary rows. add_rows sends each row to the shard its RowKey names, where add creates
 * the key on first sight and adds to it. summary_rows merges the entries of all shards, sorts them
 * with key_less and computes each code's share of its year and group.
 */
#include "analytics/auxiliary/lmdb_atc_summary.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "common/openmp_threads.h"

namespace corvane {
namespace {

// Fewer rows are added on the calling thread: waking the team costs more.
constexpr std::size_t kParallelRowsFrom = 2048;

std::size_t default_shards() { return static_cast<std::size_t>(std::max(1, openmp_max_threads())); }

// Year ascending, then "Non-SCD" before "SCD", then the code as unsigned bytes,
// a proper prefix first (as string_view compares).
bool key_less(std::int32_t year_a, bool scd_a, std::string_view code_a, std::int32_t year_b,
              bool scd_b, std::string_view code_b) {
  if (year_a != year_b) return year_a < year_b;
  // Reached only when the groups differ: a comes first exactly when it is the Non-SCD key.
  if (scd_a != scd_b) return !scd_a;
  return code_a < code_b;
}

}  // namespace

LmdbAtcAccumulator::LmdbAtcAccumulator(std::span<const std::int32_t> kept_years)
    : LmdbAtcAccumulator(kept_years, default_shards()) {}

LmdbAtcAccumulator::LmdbAtcAccumulator(std::span<const std::int32_t> kept_years, std::size_t shards)
    : kept_years_(kept_years.begin(), kept_years.end()),
      shards_(std::clamp<std::size_t>(shards, 1, kMaxShards)) {
  std::sort(kept_years_.begin(), kept_years_.end());
  kept_years_.erase(std::unique(kept_years_.begin(), kept_years_.end()), kept_years_.end());
  // For example, years 2019, 2020 and 2021 give 2021 - 2019 == 3 - 1, so keeps_year skips the
  // search. Years 2019 and 2021 give 2 against 1 and use binary search. The subtraction is done in
  // 64 bits so that it cannot overflow.
  years_without_gap_ =
      !kept_years_.empty() && static_cast<std::int64_t>(kept_years_.back()) - kept_years_.front() ==
                                  static_cast<std::int64_t>(kept_years_.size()) - 1;
}

void LmdbAtcAccumulator::add(Shard& shard, std::uint32_t hash, const LmdbAtcRowView& row,
                             bool is_scd) {
  const auto next = static_cast<std::uint32_t>(shard.entries.size());
  // The table is given `next`, the index a new entry would take; the lambda tells whether a stored
  // entry with the same hash has the same key.
  const auto [index,
              created] = shard.index.find_or_insert(hash, next, [&](std::uint32_t candidate) {
    const Key& key = shard.entries[candidate].key;
    return key.year == row.year && key.is_scd == is_scd && same_id_text(key.atc_code, row.atc_code);
  });
  // A new key is appended at `next` with zero sums, before its values are added below.
  if (created) shard.entries.push_back(Entry{{row.year, is_scd, std::string(row.atc_code)}, {}});
  Sums& sums = shard.entries[index].sums;
  sums.dispenses += row.dispenses;
  sums.packages += row.packages;
  sums.volume += row.volume;
}

void LmdbAtcAccumulator::add_rows(std::span<const LmdbAtcRowView> rows,
                                  std::span<const RowKey> keys) {
  if (keys.size() != rows.size()) {
    throw std::invalid_argument("add_rows: spans of different lengths");
  }
  // With one shard, or with fewer than kParallelRowsFrom rows, the block runs on the calling
  // thread alone.
  const std::size_t shard_count = shards_.size();
  const std::size_t row_count = rows.size();
#pragma omp parallel default(none) shared( \
    rows, keys, shard_count, row_count) if (shard_count > 1 && row_count >= kParallelRowsFrom)
  {
    const auto team = static_cast<std::size_t>(openmp_team_threads());
    try {
      // Threads take shards round-robin: with 8 shards and a team of 3, thread 1 owns shards 1, 4
      // and 7. Each thread scans every row but adds only those of its own shards, so no two
      // threads share a shard and each sum follows row order. kNoShard (255) rows match no shard,
      // since at most 64 shards exist.
      for (auto shard = static_cast<std::size_t>(openmp_thread_number()); shard < shard_count;
           shard += team) {
        Shard& into = shards_[shard];
        for (std::size_t row = 0; row < row_count; ++row) {
          if (keys[row].shard == shard) add(into, keys[row].hash, rows[row], keys[row].is_scd);
        }
      }
    } catch (...) {
      fault_for_current_exception();  // an exception must not leave the parallel part
    }
  }
}

std::vector<LmdbAtcSummaryRow> LmdbAtcAccumulator::summary_rows() const {
  // The keys of all shards, which no two shards share, in key order.
  std::vector<const Entry*> entries;
  for (const Shard& shard : shards_) {
    for (const Entry& entry : shard.entries) entries.push_back(&entry);
  }
  std::sort(entries.begin(), entries.end(), [](const Entry* a, const Entry* b) {
    return key_less(a->key.year, a->key.is_scd, a->key.atc_code, b->key.year, b->key.is_scd,
                    b->key.atc_code);
  });
  // Keys of one (year, group) are adjacent in key order, so each group total is
  // the sum over one run of keys.
  std::vector<LmdbAtcSummaryRow> rows;
  rows.reserve(entries.size());
  auto run_start = entries.begin();
  while (run_start != entries.end()) {
    const std::int32_t year = (*run_start)->key.year;
    const bool is_scd = (*run_start)->key.is_scd;
    auto run_end = run_start;
    // The totals are added in key order, so a share never depends on how the keys fell into
    // shards.
    double total = 0;
    for (; run_end != entries.end() && (*run_end)->key.year == year &&
           (*run_end)->key.is_scd == is_scd;
         ++run_end) {
      total += (*run_end)->sums.dispenses;
    }
    for (auto at = run_start; at != run_end; ++at) {
      const Sums& sums = (*at)->sums;
      // For example, two SCD codes of 2020 with 30 and 10 dispenses get shares 0.75 and 0.25; a
      // group totalling 0 gives each of its codes 0 instead of dividing.
      rows.push_back({year, std::string(is_scd ? kLmdbAtcScdGroup : kLmdbAtcNonScdGroup),
                      (*at)->key.atc_code, sums.dispenses, sums.packages, sums.volume,
                      total > 0 ? sums.dispenses / total : 0.0});
    }
    run_start = run_end;
  }
  return rows;
}

}  // namespace corvane

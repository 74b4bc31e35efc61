#pragma once
// The LMDB ATC level-1 summary: person-level prescription rows summed per year,
// group and ATC code, with each code's share of its group's dispensings in that
// year, and the top codes of the latest year.
//
// Keys are ordered by year ascending, then "Non-SCD" before "SCD", then the ATC code
// bytewise (a prefix first); the summary rows follow that order, whatever the
// order of the input.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "analytics/auxiliary/lmdb_atc_summary_row.h"
#include "analytics/auxiliary/lmdb_atc_top_rows.h"
#include "common/internal_fault.h"
#include "data_sources/id_index_table.h"
#include "data_sources/lmdb_atc_row.h"
#include "data_sources/person_record.h"

namespace corvane {

// Running sums per key. Rows are added a run at a time, so a reader can
// summarise a file without holding all of its rows.
//
// The keys are shared out among shards by a hash of the key, each shard a
// table of its own: add_rows adds the rows of each shard on one OpenMP thread, which
// meets the rows of its keys in row order, so every sum is added in the order
// one pass over the rows gives, whatever the number of shards. The summary
// rows follow key order, never the shards.
class LmdbAtcAccumulator {
 public:
  static constexpr std::size_t kMaxShards = 64;
  static constexpr std::uint8_t kNoShard = 0xFF;

  // Where a row's values go: the key's group, its hash and its shard; a row
  // left out has no shard.
  struct RowKey {
    std::uint32_t hash = 0;
    std::uint8_t shard = kNoShard;
    bool is_scd = false;
  };

  // Rows of years outside `kept_years` (any order, duplicates allowed) are not
  // kept. One shard per OpenMP thread a parallel part would get; at most
  // kMaxShards. Any count gives the same sums.
  explicit LmdbAtcAccumulator(std::span<const std::int32_t> kept_years);
  LmdbAtcAccumulator(std::span<const std::int32_t> kept_years, std::size_t shards);

  bool keeps_year(std::int32_t year) const {
    if (kept_years_.empty() || year < kept_years_.front() || year > kept_years_.back()) {
      return false;
    }
    return years_without_gap_ || std::binary_search(kept_years_.begin(), kept_years_.end(), year);
  }
  // The RowKey of a row whose year is kept, in group `is_scd`. Any thread may
  // ask at any time.
  RowKey key_of(const LmdbAtcRowView& row, bool is_scd) const {
    const std::uint64_t year_and_group =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(row.year)) << 1) | (is_scd ? 1 : 0);
    const std::uint64_t hash = mix64(hash_id_text(row.atc_code) ^ (year_and_group << 32));
    // The high half picks the shard, the low half is the key's hash within it.
    return RowKey{static_cast<std::uint32_t>(hash),
                  static_cast<std::uint8_t>(((hash >> 32) * shards_.size()) >> 32), is_scd};
  }
  // Adds the three values of every row to the key (year, group, code) that
  // `keys` gives it, leaving out the rows without a shard, on all OpenMP
  // threads. Spans of different lengths throw std::invalid_argument.
  void add_rows(std::span<const LmdbAtcRowView> rows, std::span<const RowKey> keys);

  // One row per key, in key order; `dispense_share` is the key's dispenses over
  // the sum of its year and group (added in key order), or 0 when that sum is not
  // greater than 0.
  std::vector<LmdbAtcSummaryRow> summary_rows() const;

 private:
  struct Key {
    std::int32_t year;
    bool is_scd;
    std::string atc_code;
  };
  struct Sums {
    double dispenses = 0;
    double packages = 0;
    double volume = 0;
  };
  struct Entry {
    Key key;
    Sums sums;
  };
  // The keys of one shard in the order they were met, found through a hash table.
  struct Shard {
    IndexTable index;
    std::vector<Entry> entries;
  };
  static void add(Shard& shard, std::uint32_t hash, const LmdbAtcRowView& row, bool is_scd);

  std::vector<std::int32_t> kept_years_;  // ascending, distinct
  bool years_without_gap_ = false;        // every year between the first and last is kept
  std::vector<Shard> shards_;
};

struct LmdbAtcSummary {
  std::vector<LmdbAtcSummaryRow> summary_rows;  // table descriptive_lmdb_atc_level1_by_scd
  std::vector<LmdbAtcSummaryRow> top_rows;      // table descriptive_lmdb_atc_level1_top_latest_year
};

// Summarises runs of rows fed in file order: rows whose year is among `years`
// and whose person `find_person` knows (a row of an unknown person is dropped)
// are summed; the group is the person's is_scd.
//
// `find_person(person_id)` returns the person's record or null, e.g.
// [&](const std::string& id) { return person_index.find(id); }. It is called on
// several threads at once.
template <typename FindPerson>
requires std::convertible_to < std::invoke_result_t<FindPerson&, const std::string&>,
const PersonRecord* > class LmdbAtcSummariser {
 public:
  LmdbAtcSummariser(FindPerson find_person, std::span<const std::int32_t> years)
      : find_person_(std::move(find_person)), sums_(years) {}

  // Adds the next run of rows, on all OpenMP threads.
  void add_rows(std::span<const LmdbAtcRowView> rows) {
    rows_ += rows.size();
    keys_.resize(rows.size());
    const std::size_t row_count = rows.size();
    const std::size_t chunks = (row_count + kChunkRows - 1) / kChunkRows;
    const auto chunk_count = static_cast<std::ptrdiff_t>(chunks);
#pragma omp parallel for schedule(dynamic) default(none) \
    shared(rows, row_count, chunk_count) if (row_count >= kParallelRowsFrom)
    for (std::ptrdiff_t chunk = 0; chunk < chunk_count; ++chunk) {
      try {
        const std::size_t begin = static_cast<std::size_t>(chunk) * kChunkRows;
        find_keys(rows, begin, std::min(row_count, begin + kChunkRows));
      } catch (...) {
        fault_for_current_exception();  // an exception must not leave the loop
      }
    }
    sums_.add_rows(rows, keys_);
  }

  // Rows fed so far, kept or not.
  std::uint64_t rows() const { return rows_; }

  // The top rows hold at most `top_n` codes per group of the latest year (see
  // select_top_latest_year).
  LmdbAtcSummary finish(std::uint64_t top_n) const {
    LmdbAtcSummary summary;
    summary.summary_rows = sums_.summary_rows();
    summary.top_rows = select_top_latest_year(summary.summary_rows, top_n);
    return summary;
  }

 private:
  using RowKey = LmdbAtcAccumulator::RowKey;
  // Rows are given their key in chunks of this many, a chunk on one thread.
  static constexpr std::size_t kChunkRows = 1024;
  // Fewer rows are added on the calling thread: waking the team costs more.
  static constexpr std::size_t kParallelRowsFrom = 2048;

  // The keys of rows [begin, end).
  void find_keys(std::span<const LmdbAtcRowView> rows, std::size_t begin, std::size_t end) {
    // Files hold a person's rows together, so the previous row's person is
    // reused instead of looking the same id up again.
    std::string last_id;
    bool has_last = false;
    const PersonRecord* last_person = nullptr;
    for (std::size_t i = begin; i < end; ++i) {
      const LmdbAtcRowView& row = rows[i];
      if (!sums_.keeps_year(row.year)) {
        keys_[i] = RowKey{};
        continue;
      }
      if (!has_last || last_id != row.person_id) {
        last_id.assign(row.person_id);
        has_last = true;
        last_person = find_person_(std::as_const(last_id));
      }
      keys_[i] = last_person == nullptr ? RowKey{} : sums_.key_of(row, last_person->is_scd);
    }
  }

  FindPerson find_person_;
  LmdbAtcAccumulator sums_;
  std::uint64_t rows_ = 0;
  std::vector<RowKey> keys_;  // of the run being added
};

// The summary of a whole list of rows, as LmdbAtcSummariser gives it. Pure;
// never fails.
template <typename FindPerson>
requires std::convertible_to < std::invoke_result_t<FindPerson&, const std::string&>,
const PersonRecord* > LmdbAtcSummary summarize_lmdb_atc_by_scd(std::span<const LmdbAtcRow> atc_rows,
                                                               FindPerson&& find_person,
                                                               std::span<const std::int32_t> years,
                                                               std::uint64_t top_n) {
  // Fed in runs, so that the views of a long list take little memory.
  constexpr std::size_t kRunRows = std::size_t{1} << 16;
  LmdbAtcSummariser summariser(std::ref(find_person), years);
  std::vector<LmdbAtcRowView> views;
  for (std::size_t first = 0; first < atc_rows.size(); first += kRunRows) {
    views.clear();
    for (const LmdbAtcRow& row :
         atc_rows.subspan(first, std::min(kRunRows, atc_rows.size() - first))) {
      views.push_back(view_of(row));
    }
    summariser.add_rows(views);
  }
  return summariser.finish(top_n);
}

}  // namespace corvane

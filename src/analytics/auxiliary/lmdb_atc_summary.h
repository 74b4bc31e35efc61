#pragma once
// The LMDB ATC level-1 summary: person-level prescription rows summed per year,
// group and ATC code, with each code's share of its group's dispensings in that
// year, and the top codes of the latest year.
//
// Keys are ordered by year ascending, then "Non-SCD" before "SCD", then the ATC code
// bytewise (a prefix first); the summary rows follow that order, whatever the
// order of the input.

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "analytics/auxiliary/lmdb_atc_summary_row.h"
#include "analytics/auxiliary/lmdb_atc_top_rows.h"
#include "data_sources/lmdb_atc_row.h"
#include "data_sources/person_record.h"

namespace corvane {

// Running sums per key. Feeding it row by row lets a reader summarise a file
// without holding all of its rows.
class LmdbAtcAccumulator {
 public:
  // Rows of years outside `kept_years` (any order, duplicates allowed) are not kept.
  explicit LmdbAtcAccumulator(std::span<const std::int32_t> kept_years);

  bool keeps_year(std::int32_t year) const;
  // Adds the row's three values to its key; `is_scd` is the person's group.
  // The caller has checked keeps_year.
  void add(const LmdbAtcRowView& row, bool is_scd);
  void add(const LmdbAtcRow& row, bool is_scd) { add(view_of(row), is_scd); }

  // One row per key, in key order; `dispense_share` is the key's dispenses over
  // the sum of its year and group (added in key order), or 0 when that sum is not
  // greater than 0.
  std::vector<LmdbAtcSummaryRow> summary_rows() const;

 private:
  struct KeyView {
    std::int32_t year;
    bool is_scd;
    std::string_view atc_code;
  };
  struct Key {
    std::int32_t year;
    bool is_scd;
    std::string atc_code;
    operator KeyView() const { return {year, is_scd, atc_code}; }
  };
  struct KeyLess {
    using is_transparent = void;
    bool operator()(KeyView a, KeyView b) const;
  };
  struct Sums {
    double dispenses = 0;
    double packages = 0;
    double volume = 0;
  };

  std::vector<std::int32_t> kept_years_;  // ascending, distinct
  std::map<Key, Sums, KeyLess> sums_;
};

struct LmdbAtcSummary {
  std::vector<LmdbAtcSummaryRow> summary_rows;  // table descriptive_lmdb_atc_level1_by_scd
  std::vector<LmdbAtcSummaryRow> top_rows;      // table descriptive_lmdb_atc_level1_top_latest_year
};

// Summarises rows fed one at a time, in file order: rows whose year is among
// `years` and whose person `find_person` knows (a row of an unknown person is
// dropped) are summed; the group is the person's is_scd.
//
// `find_person(person_id)` returns the person's record or null, e.g.
// [&](const std::string& id) { return person_index.find(id); }.
template <typename FindPerson>
requires std::convertible_to < std::invoke_result_t<FindPerson&, const std::string&>,
const PersonRecord* > class LmdbAtcSummariser {
 public:
  LmdbAtcSummariser(FindPerson find_person, std::span<const std::int32_t> years)
      : find_person_(std::move(find_person)), sums_(years) {}

  void add(const LmdbAtcRowView& row) {
    ++rows_;
    if (!sums_.keeps_year(row.year)) return;
    // Files hold a person's rows together, so the previous row's person is
    // reused instead of looking the same id up again.
    if (!has_last_ || last_id_ != row.person_id) {
      last_id_.assign(row.person_id);
      has_last_ = true;
      last_person_ = find_person_(last_id_);
    }
    if (last_person_ == nullptr) return;
    sums_.add(row, last_person_->is_scd);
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
  FindPerson find_person_;
  LmdbAtcAccumulator sums_;
  std::uint64_t rows_ = 0;
  bool has_last_ = false;
  std::string last_id_;
  const PersonRecord* last_person_ = nullptr;
};

// The summary of a whole list of rows, as LmdbAtcSummariser gives it. Pure;
// never fails.
template <typename FindPerson>
requires std::convertible_to < std::invoke_result_t<FindPerson&, const std::string&>,
const PersonRecord* > LmdbAtcSummary summarize_lmdb_atc_by_scd(std::span<const LmdbAtcRow> atc_rows,
                                                               FindPerson&& find_person,
                                                               std::span<const std::int32_t> years,
                                                               std::uint64_t top_n) {
  LmdbAtcSummariser summariser(std::ref(find_person), years);
  for (const LmdbAtcRow& row : atc_rows) summariser.add(view_of(row));
  return summariser.finish(top_n);
}

}  // namespace corvane

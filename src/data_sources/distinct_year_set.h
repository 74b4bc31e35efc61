#pragma once
// The distinct calendar years of a collection, gathered one value at a time as
// the collection grows, so that listing them needs no pass over it.
//
// A register spans a few dozen years, so the set is a short sorted list, and a
// 64-year window of bits answers "seen already?" for almost every value without
// a search. Damaged input with more than kMaxTracked distinct years makes the
// set give up (`overflowed`); its owner then lists the years by sorting, which
// keeps a flood of distinct years from costing a search-and-insert each.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane {

class DistinctYearSet {
 public:
  static constexpr std::size_t kMaxTracked = 1024;

  void add(std::int32_t year) {
    const std::uint64_t offset =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(year) - window_first_);
    if (offset < 64 && (window_ >> offset & 1) != 0) return;  // seen, the usual case
    add_unseen(year);
  }

  // The years added since the last `clear`, ascending and each once. Only
  // meaningful while not `overflowed`.
  const std::vector<std::int32_t>& years() const { return years_; }
  bool overflowed() const { return overflowed_; }

  void clear() { *this = DistinctYearSet{}; }

 private:
  void add_unseen(std::int32_t year);

  std::vector<std::int32_t> years_;
  bool overflowed_ = false;
  // Bit k set: year window_first_ + k is in the list. The window is placed
  // around the first year added.
  std::int64_t window_first_ = 0;
  std::uint64_t window_ = 0;
};

}  // namespace corvane

#pragma once
// Which entries of a list are still active, with the count of active entries
// before any place and the place of the n-th active entry, each in O(log n):
// a Fenwick tree over one flag per entry. Entries only ever become inactive.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pairloom {

class ActiveCounts {
 public:
  // `size` entries, all active.
  explicit ActiveCounts(std::size_t size);

  std::size_t size() const { return flags_.size(); }
  bool active(std::size_t place) const { return flags_[place] != 0; }
  // Makes the entry at `place` inactive; false when it already was.
  bool deactivate(std::size_t place);
  // Active entries before `place` (`place` may be size()).
  std::size_t active_before(std::size_t place) const;
  // The place of the active entry with `rank` active entries before it;
  // `rank` must be below active_before(size()).
  std::size_t nth_active(std::size_t rank) const;

 private:
  std::vector<std::uint32_t>
      tree_;  // 1-based; tree_[i] counts the active entries of (i - lowbit(i), i]
  std::vector<std::uint8_t> flags_;
  std::size_t top_step_ = 0;  // the largest power of two not above size()
};

}  // namespace pairloom

#include "pairloom/active_counts.h"

namespace pairloom {
namespace {

std::size_t lowbit(std::size_t i) { return i & (~i + 1); }

}  // namespace

ActiveCounts::ActiveCounts(std::size_t size) : tree_(size + 1, 0), flags_(size, 1) {
  // Every entry counts one; each node passes its total to its parent once.
  for (std::size_t i = 1; i <= size; ++i) {
    tree_[i] += 1;
    const std::size_t parent = i + lowbit(i);
    if (parent <= size) tree_[parent] += tree_[i];
  }
  top_step_ = 1;
  while (top_step_ * 2 <= size) top_step_ *= 2;
}

bool ActiveCounts::deactivate(std::size_t place) {
  if (flags_[place] == 0) return false;
  flags_[place] = 0;
  for (std::size_t i = place + 1; i < tree_.size(); i += lowbit(i)) --tree_[i];
  return true;
}

std::size_t ActiveCounts::active_before(std::size_t place) const {
  std::size_t count = 0;
  for (std::size_t i = place; i > 0; i -= lowbit(i)) count += tree_[i];
  return count;
}

std::size_t ActiveCounts::nth_active(std::size_t rank) const {
  // Descends to the longest prefix holding at most `rank` active entries; the
  // wanted entry is the one right after it.
  std::size_t prefix = 0;
  std::size_t remaining = rank;
  for (std::size_t step = top_step_; step > 0; step /= 2) {
    const std::size_t next = prefix + step;
    if (next < tree_.size() && tree_[next] <= remaining) {
      prefix = next;
      remaining -= tree_[next];
    }
  }
  return prefix;
}

}  // namespace pairloom

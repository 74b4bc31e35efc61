#pragma once
// The positions of the items of a list that pass a test, found on the OpenMP
// threads when the list is long.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace corvane {

// Shorter lists are tested on one thread: starting the threads would cost more.
inline constexpr std::ptrdiff_t kParallelPositionsFrom = 4096;

// The positions of the items for which `passes(item)` is true, ascending. The
// test may only read; each item's result goes to its own flag, so the list is
// the same at any thread count.
template <typename T, typename Test>
std::vector<std::size_t> positions_where(std::span<const T> items, const Test& passes) {
  std::vector<std::uint8_t> flags(items.size());
  const auto count = static_cast<std::ptrdiff_t>(items.size());
#pragma omp parallel for schedule(static) default(none) \
    shared(flags, items, passes, count) if (count >= kParallelPositionsFrom)
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    const auto at = static_cast<std::size_t>(i);
    flags[at] = passes(items[at]) ? 1 : 0;
  }
  std::vector<std::size_t> positions;
  positions.reserve(static_cast<std::size_t>(std::ranges::count(flags, std::uint8_t{1})));
  for (std::size_t i = 0; i < flags.size(); ++i) {
    if (flags[i] != 0) positions.push_back(i);
  }
  return positions;
}

}  // namespace corvane

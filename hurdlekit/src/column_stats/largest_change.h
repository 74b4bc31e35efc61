// The largest coefficient change on raw storage, so the fits can compare their
// working vectors without building matrices.
#pragma once

#include <cmath>
#include <cstddef>

namespace hurdlekit::detail {

// Largest |now_j - before_j|, starting from 0; a NaN difference never counts.
inline double largest_change(const double* now, const double* before, std::ptrdiff_t count) {
  double largest = 0.0;
  for (std::ptrdiff_t j = 0; j < count; ++j) {
    const double change = std::abs(now[j] - before[j]);
    if (change > largest) largest = change;
  }
  return largest;
}

}  // namespace hurdlekit::detail

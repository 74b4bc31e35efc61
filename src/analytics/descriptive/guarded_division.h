#pragma once
// The divisions of the descriptive cells. Means and shares treat a divisor that
// is 0, negative or NaN as "nothing to divide by" and give 0, never an infinity.
// Gap ratios guard only an exact zero: a negative divisor divides normally and a
// NaN divisor gives NaN.

#include <cstdint>

namespace corvane {

inline double divide_if_positive(double numerator, double divisor) {
  return divisor > 0 ? numerator / divisor : 0;
}

inline double divide_if_positive(double numerator, std::uint64_t count) {
  return count != 0 ? numerator / static_cast<double>(count) : 0;
}

inline double ratio_unless_zero(double numerator, double divisor) {
  return divisor == 0 ? 0 : numerator / divisor;
}

}  // namespace corvane

#include "analytics/descriptive/median.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvane {

double overflow_safe_midpoint(double a, double b) {
  constexpr double kHalfMax = std::numeric_limits<double>::max() / 2;  // exact
  if (std::fabs(a) <= kHalfMax && std::fabs(b) <= kHalfMax) return (a + b) * 0.5;
  return a * 0.5 + b * 0.5;
}

double median_in_place(std::span<double> values) {
  const std::size_t n = values.size();
  if (n == 0) return 0;
  if (n == 1) return values[0];
  // NaNs go last: plain `<` is no strict weak order with them present, and a
  // sort may not be given one. The numbers are sorted stably, so equal values
  // such as -0.0 and 0.0 keep their input order.
  const auto numbers_end = std::stable_partition(values.begin(), values.end(),
                                                 [](double value) { return !std::isnan(value); });
  std::stable_sort(values.begin(), numbers_end);
  if (n % 2 == 1) return values[n / 2];
  return overflow_safe_midpoint(values[n / 2 - 1], values[n / 2]);
}

}  // namespace corvane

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
  // sort may not be given one.
  const auto is_number = [](double value) { return !std::isnan(value); };
  // Checked first: a stable partition takes a buffer as large as the values.
  const auto numbers_end = std::all_of(values.begin(), values.end(), is_number)
                               ? values.end()
                               : std::stable_partition(values.begin(), values.end(), is_number);
  const bool has_negative_zero = std::any_of(
      values.begin(), numbers_end, [](double value) { return value == 0 && std::signbit(value); });
  if (has_negative_zero) {
    // The numbers are sorted stably, so equal values such as -0.0 and 0.0
    // keep their input order and the middle one is always the same.
    std::stable_sort(values.begin(), numbers_end);
  } else {
    // Without -0.0, numbers that compare equal have the same bits, so the
    // middle values of any sort are those of the stable one: select them.
    // Positions past numbers_end hold NaNs and are never chosen while numbers remain.
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
    if (middle < numbers_end) {
      std::nth_element(values.begin(), middle, numbers_end);
      if (n % 2 == 0 && middle != values.begin()) {
        // The largest value below the middle one.
        std::iter_swap(middle - 1, std::max_element(values.begin(), middle));
      }
    } else if (n % 2 == 0 && middle - 1 < numbers_end) {
      // The lower middle value is the largest number.
      std::iter_swap(middle - 1, std::max_element(values.begin(), numbers_end));
    }
  }
  if (n % 2 == 1) return values[n / 2];
  return overflow_safe_midpoint(values[n / 2 - 1], values[n / 2]);
}

}  // namespace corvane

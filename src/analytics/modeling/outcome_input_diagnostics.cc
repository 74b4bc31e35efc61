/*
 * Summarises one outcome's values as read from the rows. It keeps the finite ones and counts what
 * was dropped. Over the finite values it counts signs and computes the shares, the mean, the
 * population standard deviation (in a second pass around the mean), the minimum, the maximum and
 * the number of distinct bit patterns. With no finite value, the four statistics are NaN and the
 * counts and shares stay 0.
 */
#include "analytics/modeling/outcome_input_diagnostics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "analytics/modeling/total_order.h"

namespace corvane {

ModelInputDiagnosticsRow outcome_input_diagnostics(std::span<const PersonYearPanelRow> rows,
                                                   OutcomeAccessor accessor, std::string endpoint,
                                                   std::optional<std::string> component,
                                                   std::optional<double> discount_rate) {
  ModelInputDiagnosticsRow out;
  out.endpoint = std::move(endpoint);
  out.component = std::move(component);
  out.discount_rate = discount_rate;
  out.n_rows = rows.size();

  std::vector<double> finite;
  finite.reserve(rows.size());
  for (const PersonYearPanelRow& row : rows) {
    const double value = accessor(row);
    if (std::isfinite(value)) finite.push_back(value);
  }
  out.n_finite = finite.size();
  // Counts NaNs and both infinities alike.
  out.n_non_finite = out.n_rows - out.n_finite;

  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  if (finite.empty()) {
    out.mean_outcome = out.sd_outcome = out.min_outcome = out.max_outcome = kNaN;
    return out;
  }

  // Starting at -0.0 keeps an all -0.0 sum at -0.0; a start of 0.0 would turn it to +0.0.
  double sum = -0.0;
  double low = finite.front();
  double high = finite.front();
  for (const double value : finite) {
    if (value < 0) ++out.n_negative;
    // -0.0 == 0 holds, so negative zeros are counted here and not as negative.
    if (value == 0) ++out.n_zero;
    if (value > 0) ++out.n_positive;
    sum += value;
    low = std::min(low, value);
    high = std::max(high, value);
  }
  const auto count = static_cast<double>(out.n_finite);
  out.positive_share = static_cast<double>(out.n_positive) / count;
  out.zero_share = static_cast<double>(out.n_zero) / count;
  out.mean_outcome = sum / count;
  double squares = -0.0;
  for (const double value : finite) {
    const double deviation = value - out.mean_outcome;
    squares += deviation * deviation;
  }
  out.sd_outcome = std::sqrt(squares / count);
  out.min_outcome = low;
  out.max_outcome = high;

  std::ranges::sort(finite, total_order_less);
  // Starts at 1, as finite is known to be non-empty.
  out.n_unique_values = 1;
  for (std::size_t i = 1; i < finite.size(); ++i) {
    // Sorting in the total order puts -0.0 before +0.0, so equal bit patterns end up adjacent.
    // Comparing bits then counts {0.0, -0.0, 1.0} as three values.
    if (std::bit_cast<std::uint64_t>(finite[i]) != std::bit_cast<std::uint64_t>(finite[i - 1])) {
      ++out.n_unique_values;
    }
  }
  return out;
}

}  // namespace corvane

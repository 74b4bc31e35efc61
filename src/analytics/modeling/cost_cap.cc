#include "analytics/modeling/cost_cap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace corvane {
namespace {

// Ascending with every NaN after every number: a strict weak order, where `<`
// alone is not one once a NaN is present.
bool sorts_before(double a, double b) {
  if (std::isnan(a)) return false;
  return std::isnan(b) || a < b;
}

std::size_t saturating_size(double value) {
  constexpr double kLimit = 18446744073709551616.0;  // 2^64
  if (!(value > 0)) return 0;                        // negative or NaN
  if (value >= kLimit) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(value);
}

}  // namespace

std::size_t cost_cap_index(std::size_t n) {
  if (n == 0) return 0;
  const double position = std::round(static_cast<double>(n - 1) * 0.99);
  return std::min(saturating_size(position), n - 1);
}

double cost_cap(std::span<const PersonYearPanelRow> rows) {
  if (rows.empty()) return std::numeric_limits<double>::quiet_NaN();
  std::vector<double> costs;
  costs.reserve(rows.size());
  for (const PersonYearPanelRow& row : rows) costs.push_back(row.total_cost());
  std::stable_sort(costs.begin(), costs.end(), sorts_before);
  return costs[cost_cap_index(costs.size())];
}

}  // namespace corvane

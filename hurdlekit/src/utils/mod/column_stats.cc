/*
 * Computes simple column statistics over Matrix storage: the mean of a column, the largest
 * entrywise change between two columns, and a finiteness check over every stored entry.
 */
#include <cmath>
#include <cstdint>

#include "hurdlekit/utils.h"
#include "utils/mod/largest_change.h"

namespace hurdlekit {

double column_mean(const Matrix& column) {
  double sum = 0.0;
  for (Eigen::Index i = 0; i < column.rows(); ++i) sum += column(i, 0);
  // The count is taken as a 32-bit unsigned value, saturating.
  constexpr std::uint64_t kCountCap = 4294967295u;
  const auto rows = static_cast<std::uint64_t>(column.rows());
  // An empty column divides 0.0 by 0, so its mean is NaN.
  return sum / static_cast<double>(rows > kCountCap ? kCountCap : rows);
}

double max_abs_change(const Matrix& new_column, const Matrix& old_column) {
  // Only new_column's row count is passed, so old_column must hold at least that many entries.
  return detail::largest_change(new_column.data(), old_column.data(), new_column.rows());
}

bool all_finite(const Matrix& matrix) {
  const double* data = matrix.data();
  for (Eigen::Index i = 0; i < matrix.size(); ++i) {
    if (!std::isfinite(data[i])) return false;
  }
  return true;
}

}  // namespace hurdlekit

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "column_stats/largest_change.h"
#include "hurdlekit/column_stats.h"

namespace hurdlekit {

double column_mean(const Matrix& column) {
  double sum = 0.0;
  for (Eigen::Index i = 0; i < column.rows(); ++i) sum += column(i, 0);
  // The count is taken as a 32-bit unsigned value, saturating.
  constexpr std::uint64_t kCountCap = 4294967295u;
  const auto rows = static_cast<std::uint64_t>(column.rows());
  return sum / static_cast<double>(rows > kCountCap ? kCountCap : rows);
}

double max_abs_change(const Matrix& new_column, const Matrix& old_column) {
  return detail::largest_change(new_column.data(), old_column.data(), new_column.rows());
}

namespace {

// x - x is 0 for every finite x and NaN for NaN and the infinities. Scanning in
// blocks of a fixed length with a select lets the compiler vectorise the loop;
// the scan stops after the first block with a non-finite entry.
bool range_finite(const double* data, Eigen::Index size) {
  constexpr Eigen::Index kBlock = 512;
  Eigen::Index start = 0;
  for (; start + kBlock <= size; start += kBlock) {
    double found = 0.0;
    for (Eigen::Index i = 0; i < kBlock; ++i) {
      const double value = data[start + i];
      found = (value - value) != 0.0 ? 1.0 : found;
    }
    if (found != 0.0) return false;
  }
  for (Eigen::Index i = start; i < size; ++i) {
    if (!std::isfinite(data[i])) return false;
  }
  return true;
}

}  // namespace

// Large matrices are scanned in parts on threads, as a fit's first pass over a
// design that does not fit in cache.
bool all_finite(const Matrix& matrix) {
  constexpr Eigen::Index kPart = Eigen::Index{1} << 18;
  const double* data = matrix.data();
  const Eigen::Index size = matrix.size();
  if (size <= kPart) return range_finite(data, size);
  const Eigen::Index parts = (size + kPart - 1) / kPart;
  bool finite = true;
#pragma omp parallel for schedule(static) reduction(&& : finite)
  for (Eigen::Index part = 0; part < parts; ++part) {
    const Eigen::Index start = part * kPart;
    finite = finite && range_finite(data + start, std::min(kPart, size - start));
  }
  return finite;
}

}  // namespace hurdlekit

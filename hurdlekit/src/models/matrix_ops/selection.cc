/*
 * Picks out the rows with a positive outcome and copies those rows or entries from a design or
 * column; also maps a column to a 0/1 positivity indicator and builds unit columns, identities and
 * the diagonal penalty matrices of the normal equations.
 */
#include "hurdlekit/matrix_ops.h"

namespace hurdlekit {

// Counts first, then writes every index and advances only past positive ones:
// no branch on the data, which is as often zero as not in cost outcomes.
IndexList positive_outcome_indices(const Matrix& column) {
  const double* values = column.data();
  const Eigen::Index n = column.rows();
  std::size_t count = 0;
  for (Eigen::Index i = 0; i < n; ++i) count += values[i] > 0.0 ? 1 : 0;
  IndexList indices(count + 1);  // one spare slot for the trailing writes
  std::size_t k = 0;
  // Every row is written at slot k, but k moves on only past positive rows. For {0, 3, 0, 5}:
  // count 2, slots 3, and the slots end as {1, 3, spare}. The pop_back then leaves {1, 3}; an
  // empty column leaves an empty list.
  for (Eigen::Index i = 0; i < n; ++i) {
    indices[k] = static_cast<std::size_t>(i);
    k += values[i] > 0.0 ? 1 : 0;
  }
  indices.pop_back();
  return indices;
}

// Indices are not checked against matrix.rows(); each one must already be a valid row.
Matrix select_rows(const Matrix& matrix, const IndexList& indices) {
  Matrix out(static_cast<Eigen::Index>(indices.size()), matrix.cols());
  for (Eigen::Index j = 0; j < matrix.cols(); ++j) {
    const double* source = matrix.col(j).data();
    double* target = out.col(j).data();
    for (std::size_t k = 0; k < indices.size(); ++k) target[k] = source[indices[k]];
  }
  return out;
}

Matrix select_elements(const Matrix& column, const IndexList& indices) {
  Matrix out(static_cast<Eigen::Index>(indices.size()), 1);
  for (std::size_t k = 0; k < indices.size(); ++k) {
    out(static_cast<Eigen::Index>(k), 0) = column(static_cast<Eigen::Index>(indices[k]), 0);
  }
  return out;
}

Matrix positive_indicator(const Matrix& column) {
  return map_elements(column, [](double value) { return value > 0.0 ? 1.0 : 0.0; });
}

Matrix unit_column(std::size_t n) { return Matrix::Ones(static_cast<Eigen::Index>(n), 1); }

Matrix identity(std::size_t rows, std::size_t cols) {
  return Matrix::Identity(static_cast<Eigen::Index>(rows), static_cast<Eigen::Index>(cols));
}

// For p 3, weight 0.5 and an unpenalized intercept, the result is diag(0, 0.5, 0.5); p 0 gives a 0
// x 0 matrix.
Matrix penalty_matrix(std::size_t p, bool intercept_unpenalized, double weight) {
  const auto size = static_cast<Eigen::Index>(p);
  Matrix out = Matrix::Zero(size, size);
  for (Eigen::Index i = 0; i < size; ++i) out(i, i) = weight;
  if (intercept_unpenalized && size > 0) out(0, 0) = 0.0;
  return out;
}

}  // namespace hurdlekit

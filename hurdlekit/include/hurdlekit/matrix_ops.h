// Row and element selection, element-wise maps, the penalty matrix and the
// linear solve by LU decomposition with full pivoting.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "hurdlekit/errors.h"
#include "hurdlekit/matrix.h"

namespace hurdlekit {

// Rows i with column(i) > 0, ascending (NaN and negative entries are left out).
IndexList positive_outcome_indices(const Matrix& column);

// values[index] for each index, in index-list order.
template <class T>
std::vector<T> gather_by_indices(const IndexList& indices, const std::vector<T>& values) {
  std::vector<T> out;
  out.reserve(indices.size());
  for (std::size_t index : indices) out.push_back(values[index]);
  return out;
}

// Row k of the result is row indices[k] of the source.
Matrix select_rows(const Matrix& matrix, const IndexList& indices);
Matrix select_elements(const Matrix& column, const IndexList& indices);

// f applied to every entry, column by column.
template <class F>
Matrix map_elements(const Matrix& matrix, F f) {
  Matrix out(matrix.rows(), matrix.cols());
  for (Eigen::Index j = 0; j < matrix.cols(); ++j) {
    for (Eigen::Index i = 0; i < matrix.rows(); ++i) out(i, j) = f(matrix(i, j));
  }
  return out;
}

// 1 / (exp(-x) + 1), in that order of operations.
inline double sigmoid(double x) { return 1.0 / (std::exp(-x) + 1.0); }

// 1.0 where the entry is > 0, else 0.0 (NaN gives 0.0).
Matrix positive_indicator(const Matrix& column);

Matrix unit_column(std::size_t n);
Matrix identity(std::size_t rows, std::size_t cols);

// p x p with weight on the diagonal, except (0, 0) = 0 when intercept_unpenalized.
Matrix penalty_matrix(std::size_t p, bool intercept_unpenalized, double weight);

// Solves A X = B (A square, B with A's row count) by LU with full pivoting.
// A non-finite solution (a singular A among them) is LinearSolveFailed; there is
// no other singularity or condition test.
[[nodiscard]] ModelResult<Matrix> solve_linear_system(const Matrix& a, const Matrix& b);

// A^-1 as the solve against the identity.
[[nodiscard]] ModelResult<Matrix> invert_via_solve(const Matrix& a);

// A^-1 M A^-T, from two solves with A: T = solve(A, M), R = solve(A, T^T), V = R^T.
[[nodiscard]] ModelResult<Matrix> sandwich_covariance(const Matrix& a, const Matrix& m);

}  // namespace hurdlekit

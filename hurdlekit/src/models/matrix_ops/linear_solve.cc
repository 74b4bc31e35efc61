#include "hurdlekit/matrix_ops.h"
#include "models/matrix_ops/lu_solve.h"

namespace hurdlekit {

ModelResult<Matrix> solve_linear_system(const Matrix& a, const Matrix& b) {
  if (a.rows() == 0) return Matrix(0, b.cols());
  const Eigen::FullPivLU<Matrix> lu(a);
  Matrix x;
  if (!detail::solve_with(lu, b, x)) return std::unexpected(ModelError::Kind::LinearSolveFailed);
  return x;
}

ModelResult<Matrix> invert_via_solve(const Matrix& a) {
  return solve_linear_system(a, identity(static_cast<std::size_t>(a.rows()), static_cast<std::size_t>(a.cols())));
}

// T = A^-1 M, then R = A^-1 T^T = A^-1 M^T A^-T, so R^T = A^-1 M A^-T. (Solving
// the second system with A^T instead would give A^-1 M A^-1, which is the
// sandwich only for a symmetric A.) Both solves share one factorisation.
ModelResult<Matrix> sandwich_covariance(const Matrix& a, const Matrix& m) {
  if (a.rows() == 0) return Matrix(0, 0);
  const Eigen::FullPivLU<Matrix> lu(a);
  Matrix t;
  Matrix r;
  if (!detail::solve_with(lu, m, t) || !detail::solve_with(lu, Matrix(t.transpose()), r)) {
    return std::unexpected(ModelError::Kind::LinearSolveFailed);
  }
  return Matrix(r.transpose());
}

}  // namespace hurdlekit

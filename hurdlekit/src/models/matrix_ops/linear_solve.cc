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

ModelResult<Matrix> sandwich_covariance(const Matrix& a, const Matrix& m) {
  auto t = solve_linear_system(a, m);
  if (!t) return std::unexpected(t.error());
  auto r = solve_linear_system(a.transpose(), t->transpose());
  if (!r) return std::unexpected(r.error());
  return Matrix(r->transpose());
}

}  // namespace hurdlekit

/*
 * Exposes one penalized weighted least-squares solve and the weighted sums X'WX and X'Wz behind
 * it; the solve and the cross product go through the internal solver and normal-equation
 * accumulator, the moment through a plain row-by-row loop.
 */
#include "hurdlekit/penalized_wls.h"

#include <vector>

#include "models/two_part/normal_equations.h"
#include "models/two_part/wls_solver.h"

namespace hurdlekit {

ModelResult<Matrix> solve_penalized_wls(const Matrix& x, const Matrix& w, const Matrix& z,
                                        const TwoPartOptions& options) {
  // Fixed weights are off, so this single step forms A and adds the ridge; with an elastic-net
  // penalty the solver runs coordinate descent instead and cannot fail.
  detail::WlsSolver solver(x.rows(), x.cols(), options.penalty, false);
  const bool solved = solver.solve(x, detail::StoredTerms{w.data(), z.data()});
  if (!solved) return std::unexpected(ModelError::Kind::LinearSolveFailed);
  return Matrix(solver.solution());
}

Matrix weighted_cross_product(const Matrix& x, const Matrix& w) {
  Matrix a(x.cols(), x.cols());
  std::vector<double> scratch;
  detail::accumulate_normal_equations<detail::Sums::kCross>(x, detail::StoredTerms{w.data(), nullptr}, a, nullptr,
                                                            scratch);
  return a;
}

Matrix weighted_cross_moment(const Matrix& x, const Matrix& w, const Matrix& z) {
  Matrix g = Matrix::Zero(x.cols(), 1);
  const double* weights = w.data();
  const double* responses = z.data();
  for (Eigen::Index r = 0; r < x.rows(); ++r) {
    const double weighted_response = weights[r] * responses[r];
    for (Eigen::Index j = 0; j < x.cols(); ++j) g(j, 0) += x(r, j) * weighted_response;
  }
  return g;
}

}  // namespace hurdlekit

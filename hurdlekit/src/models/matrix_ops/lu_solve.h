// Solving with a factorisation by LU with full pivoting, shared by the one-off
// solves and the reusable solver of the least-squares steps.
#pragma once

#include <Eigen/Dense>

#include <cmath>
#include "hurdlekit/matrix.h"

namespace hurdlekit::detail {

// Substitution through P, L, U and Q without Eigen's rank cut-off, so a nearly
// singular matrix gives the finite values of the factorisation. An exactly zero
// pivot means division by zero in the back substitution, hence a non-finite
// solution: that is reported as false, as is any other non-finite entry.
template <class Rhs, class Out>
bool solve_with(const Eigen::FullPivLU<Matrix>& lu, const Rhs& b, Out& x) {
  const Matrix& factors = lu.matrixLU();
  if (b.cols() == 0) {
    x.resize(factors.rows(), 0);
    return true;
  }
  for (Eigen::Index k = 0; k < factors.rows(); ++k) {
    if (factors(k, k) == 0.0) return false;
  }
  x.noalias() = lu.permutationP() * b;
  factors.triangularView<Eigen::UnitLower>().solveInPlace(x);
  factors.triangularView<Eigen::Upper>().solveInPlace(x);
  x = lu.permutationQ() * x;
  const double* data = x.data();
  for (Eigen::Index i = 0; i < x.size(); ++i) {
    if (!std::isfinite(data[i])) return false;
  }
  return true;
}

// One square system size, factorised again at every step without new allocation.
class LuSolver {
 public:
  explicit LuSolver(Eigen::Index size) : lu_(size, size) {}

  // Solves a x = b; false when the solution is not finite.
  bool solve(const Matrix& a, const Eigen::VectorXd& b, Eigen::VectorXd& x) {
    if (a.rows() == 0) {
      x.resize(0);
      return true;
    }
    lu_.compute(a);
    return solve_with(lu_, b, x);
  }

 private:
  Eigen::FullPivLU<Matrix> lu_;
};

}  // namespace hurdlekit::detail

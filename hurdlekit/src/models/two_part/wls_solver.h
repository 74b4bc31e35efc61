// The penalised weighted least-squares step with its working storage, allocated
// once per fit so that the IRLS steps allocate nothing.
#pragma once

#include <Eigen/Dense>

#include <vector>

#include "hurdlekit/matrix.h"
#include "hurdlekit/records.h"
#include "models/matrix_ops/lu_solve.h"
#include "models/two_part/normal_equations.h"

namespace hurdlekit::detail {

class WlsSolver {
 public:
  WlsSolver(Eigen::Index n, Eigen::Index p, const Penalty& penalty);

  // One step with the working terms from block_terms (see normal_equations.h).
  // False when the normal equations have a non-finite solution; the elastic net
  // never fails.
  template <class BlockTerms>
  bool solve(const Matrix& x, BlockTerms&& block_terms) {
    if (coordinate_descent_) {
      for (Eigen::Index start = 0; start < x.rows(); start += kRowBlock) {
        const Eigen::Index count = std::min(kRowBlock, x.rows() - start);
        block_terms(start, count, weight_.data() + start, response_.data() + start);
      }
      solve_coordinate_descent(x);
      return true;
    }
    accumulate_normal_equations<true>(x, block_terms, cross_, moment_.data(), scratch_);
    add_ridge();
    return lu_.solve(cross_, moment_, solution_);
  }

  const Eigen::VectorXd& solution() const { return solution_; }

 private:
  void add_ridge();
  void solve_coordinate_descent(const Matrix& x);

  Penalty penalty_;
  bool coordinate_descent_;
  Matrix cross_;              // A, p x p
  Eigen::VectorXd moment_;    // g
  Eigen::VectorXd solution_;  // b
  LuSolver lu_;
  std::vector<double> scratch_;
  // Elastic net only: W, z, the residual z - X b and the column scales D.
  Eigen::VectorXd weight_;
  Eigen::VectorXd response_;
  Eigen::VectorXd residual_;
  Eigen::VectorXd scale_;
};

}  // namespace hurdlekit::detail

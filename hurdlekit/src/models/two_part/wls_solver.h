// The penalised weighted least-squares step with its working storage, allocated
// once per fit so that the IRLS steps allocate nothing.
#pragma once

#include <Eigen/Dense>

#include <optional>
#include <vector>

#include "hurdlekit/matrix.h"
#include "hurdlekit/records.h"
#include "models/matrix_ops/lu_solve.h"
#include "models/two_part/normal_equations.h"

namespace hurdlekit::detail {

class WlsSolver {
 public:
  // fixed_weights: every step has the same working weights, so A (which depends
  // on nothing else) is formed at the first step and kept.
  WlsSolver(Eigen::Index n, Eigen::Index p, const Penalty& penalty, bool fixed_weights);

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
    if (fixed_weights_ && cross_formed_) {
      // The same sums in the same order as at the first step: A is as it was.
      accumulate_normal_equations<Sums::kMoment>(x, block_terms, cross_, moment_.data(), scratch_);
    } else {
      accumulate_normal_equations<Sums::kCrossAndMoment>(x, block_terms, cross_, moment_.data(), scratch_);
      add_ridge();
      cross_formed_ = true;
    }
    return lu_.solve(cross_, moment_, solution_);
  }

  // One step whose sums come from sum(with_cross, cross, moment, scratch): the
  // cross products only when with_cross, else just the moments. Not for the
  // elastic net (uses_normal_equations() is then false).
  template <class Sum>
  bool solve_with_sums(Sum&& sum) {
    const bool with_cross = !(fixed_weights_ && cross_formed_);
    sum(with_cross, cross_, moment_.data(), scratch_);
    if (with_cross) {
      add_ridge();
      cross_formed_ = true;
    }
    return lu_.solve(cross_, moment_, solution_);
  }

  bool uses_normal_equations() const { return !coordinate_descent_; }

  const Eigen::VectorXd& solution() const { return solution_; }

  // A plus the ridge, as the last step solved it; none for the elastic net or
  // before the first step.
  std::optional<Matrix> penalized_cross() const {
    if (coordinate_descent_ || !cross_formed_) return std::nullopt;
    return cross_;
  }

 private:
  void add_ridge();
  void solve_coordinate_descent(const Matrix& x);

  Penalty penalty_;
  bool coordinate_descent_;
  bool fixed_weights_;
  bool cross_formed_ = false;
  Matrix cross_;              // A plus the ridge, p x p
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

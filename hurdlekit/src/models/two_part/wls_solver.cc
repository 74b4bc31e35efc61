/*
 * Sets up the solver's storage, adds the ridge to the cross-product matrix, and runs the elastic
 * net's coordinate descent, which works from the weights and responses that the block-terms pass
 * wrote into weight_ and response_.
 */
#include "models/two_part/wls_solver.h"

#include <cmath>
#include <variant>

namespace hurdlekit::detail {

WlsSolver::WlsSolver(Eigen::Index n, Eigen::Index p, const Penalty& penalty, bool fixed_weights)
    : penalty_(penalty),
      coordinate_descent_(std::holds_alternative<Penalty::ElasticNet>(penalty.choice)),
      fixed_weights_(fixed_weights),
      cross_(p, p),
      moment_(p),
      solution_(p),
      lu_(p) {
  // Only coordinate descent needs per-row buffers; the normal-equation path keeps just p-sized
  // state.
  if (coordinate_descent_) {
    weight_.resize(n);
    response_.resize(n);
    residual_.resize(n);
    scale_.resize(p);
  }
}

void WlsSolver::add_ridge() {
  if (std::holds_alternative<Penalty::None>(penalty_.choice)) return;
  const double weight = penalty_.l2_weight();
  if (!(weight > 0.0)) return;
  // A += penalty_matrix(p, intercept_unpenalized, weight), entry by entry.
  const bool skip_intercept = penalty_.intercept_unpenalized();
  const Eigen::Index p = cross_.rows();
  for (Eigen::Index j = 0; j < p; ++j) {
    for (Eigen::Index i = 0; i < p; ++i) {
      // Example: p = 3 with the intercept unpenalized and weight 0.5 adds 0.5 at (1,1) and (2,2)
      // only.
      const bool on_diagonal = i == j && !(i == 0 && skip_intercept);
      cross_(i, j) += on_diagonal ? weight : 0.0;
    }
  }
}

// Cyclic coordinate descent on the weighted residual r = z - X b, kept up to date
// in place; at most 200 sweeps, stopping once a sweep moves no coefficient by
// 1e-6 or more.
void WlsSolver::solve_coordinate_descent(const Matrix& x) {
  const auto& net = std::get<Penalty::ElasticNet>(penalty_.choice);
  const double c = net.lambda > 0.0 ? net.lambda : 0.0;  // NaN gives 0
  double a = net.alpha;                                  // clamp keeps NaN
  if (a < 0.0) a = 0.0;
  if (a > 1.0) a = 1.0;
  const double threshold = c * a;
  const Eigen::Index n = x.rows();
  const Eigen::Index p = x.cols();

  // Each call restarts from b = 0, so the residual z - X b starts as z.
  solution_.setZero();
  residual_ = response_;
  for (Eigen::Index j = 0; j < p; ++j) {
    const double* column = x.col(j).data();
    double sum = 0.0;
    for (Eigen::Index r = 0; r < n; ++r) sum += weight_[r] * (column[r] * column[r]);
    // D_j is the weighted sum of squares of column j.
    scale_[j] = sum > 1e-12 ? sum : 1e-12;  // NaN gives the floor too
  }

  for (int sweep = 0; sweep < 200; ++sweep) {
    double largest = 0.0;
    for (Eigen::Index j = 0; j < p; ++j) {
      const double* column = x.col(j).data();
      double sum = 0.0;
      for (Eigen::Index r = 0; r < n; ++r) sum += column[r] * weight_[r] * residual_[r];
      // Adding D_j b_j back gives the fit of column j to the residual with its own term removed.
      const double rho = sum + scale_[j] * solution_[j];
      double updated;
      if (j == 0 && net.intercept_unpenalized) {
        updated = rho / scale_[0];
      } else {
        double shrunk = 0.0;
        if (rho > threshold) {
          shrunk = rho - threshold;
        } else if (rho < -threshold) {
          shrunk = rho + threshold;
        }
        // Soft threshold, then divide by D_j plus the L2 part: rho 3, threshold 1, D_j 4, c 2 and
        // a 0.5 give 2 / 5 = 0.4.
        updated = shrunk / std::fma(c, 1.0 - a, scale_[j]);
      }
      const double delta = updated - solution_[j];
      if (n > 0 && !(delta == 0.0)) {
        // Keeping the residual current lets the next coordinate see this update within the same
        // sweep.
        for (Eigen::Index r = 0; r < n; ++r) residual_[r] -= column[r] * delta;
      }
      solution_[j] = updated;
      if (std::abs(delta) > largest) largest = std::abs(delta);
    }
    if (largest < 1e-6) break;
  }
}

}  // namespace hurdlekit::detail

// Ridge-stabilised least squares of log cost over the positive rows, with Duan's
// smearing factor to turn log-scale predictions back into mean costs.
#include "hurdlekit/lognormal.h"

#include <cmath>
#include <limits>

#include "hurdlekit/matrix_ops.h"
#include "hurdlekit/utils.h"

namespace hurdlekit {
namespace {

// Fixed ridge on every coefficient but the intercept, which keeps the normal
// equations solvable when a non-intercept column is constant on the positive rows.
constexpr double kRidge = 1e-4;

bool any_negative(const Matrix& column) {
  for (Eigen::Index i = 0; i < column.size(); ++i) {
    if (column.data()[i] < 0.0) return true;
  }
  return false;
}

}  // namespace

LognormalResult<LognormalFit> fit_lognormal(const ModelInput& input) {
  const Matrix& x = input.design;
  const Matrix& y = input.outcome;
  if (x.cols() == 0) return std::unexpected(LognormalError::Kind::EmptyDesign);
  if (y.cols() != 1) return std::unexpected(LognormalError::Kind::OutcomeNotColumn);
  const auto n = static_cast<std::size_t>(x.rows());
  if (x.rows() != y.rows()) {
    return std::unexpected(LognormalError::dimension_mismatch(n, static_cast<std::size_t>(y.rows())));
  }
  if (!all_finite(x) || !all_finite(y)) return std::unexpected(LognormalError::Kind::NonFiniteInput);
  if (any_negative(y)) return std::unexpected(LognormalError::Kind::NegativeOutcome);
  if (input.cluster_labels && input.cluster_labels->size() != n) {
    return std::unexpected(LognormalError::cluster_labels_mismatch(input.cluster_labels->size(), n));
  }

  const IndexList positive = positive_outcome_indices(y);
  if (positive.empty()) return std::unexpected(LognormalError::Kind::NoPositiveOutcomes);
  const Matrix x_positive = select_rows(x, positive);
  const Matrix log_cost = map_elements(select_elements(y, positive), [](double v) { return std::log(v); });

  Matrix a = x_positive.transpose() * x_positive;
  a += penalty_matrix(static_cast<std::size_t>(x.cols()), true, kRidge);
  const Matrix g = x_positive.transpose() * log_cost;
  auto b = solve_linear_system(a, g);
  if (!b) return std::unexpected(LognormalError::Kind::LinearSolveFailed);

  const Matrix residual = log_cost - x_positive * *b;
  LognormalFit fit;
  fit.smearing_factor = column_mean(map_elements(residual, [](double e) { return std::exp(e); }));
  fit.coefficients = std::move(*b);
  return fit;
}

Matrix lognormal_predict(const LognormalFit& fit, const Matrix& design) {
  if (design.cols() != fit.coefficients.rows()) {
    return Matrix::Constant(design.rows(), 1, std::numeric_limits<double>::quiet_NaN());
  }
  const Matrix eta = design * fit.coefficients;
  const double smearing = fit.smearing_factor;
  return map_elements(eta, [smearing](double value) { return std::exp(value) * smearing; });
}

}  // namespace hurdlekit

// The two IRLS loops: every step computes X b with Eigen, then one pass over the
// rows builds the working weights and responses and the penalised normal
// equations (or hands them to the elastic net). Working storage is allocated
// once per fit.
#include <cmath>

#include "hurdlekit/two_part.h"
#include "hurdlekit/utils.h"
#include "models/two_part/wls_solver.h"
#include "utils/mod/largest_change.h"

namespace hurdlekit {
namespace {

// Runs IRLS steps from start until the largest coefficient change is below tol;
// terms(r) gives the working weight and response of row r from eta.
template <class Terms>
ModelResult<GlmFit> run_irls(const Matrix& x, Eigen::VectorXd coefficients, Eigen::VectorXd& eta,
                             const TwoPartOptions& options, Terms&& terms) {
  detail::WlsSolver solver(x.rows(), x.cols(), options.penalty);
  for (std::size_t step = 0;;) {
    if (step >= options.max_iter) return std::unexpected(ModelError::Kind::NotConverged);
    eta.noalias() = x * coefficients;
    if (!solver.solve(x, terms)) return std::unexpected(ModelError::Kind::LinearSolveFailed);
    ++step;
    const Eigen::VectorXd& next = solver.solution();
    // Strictly greater, so a NaN tol never converges.
    if (options.tol > detail::largest_change(next.data(), coefficients.data(), next.size())) {
      return GlmFit{Matrix(next), step};
    }
    coefficients = next;
  }
}

}  // namespace

ModelResult<GlmFit> fit_logistic_irls(const Matrix& x, const Matrix& d, const Matrix& w,
                                      const TwoPartOptions& options) {
  Eigen::VectorXd eta(x.rows());
  const double* indicator = d.data();
  const double* prior = w.data();
  const double floor = options.min_weight;
  return run_irls(x, Eigen::VectorXd::Zero(x.cols()), eta, options, [&](Eigen::Index r) {
    const double linear = eta[r];
    const double mu = 1.0 / (std::exp(-linear) + 1.0);
    const double variance = (1.0 - mu) * mu;
    const double floored = (variance < floor || std::isnan(variance)) ? floor : variance;
    return detail::RowTerms{floored * prior[r], (indicator[r] - mu) / floored + linear};
  });
}

ModelResult<GlmFit> fit_gamma_log_irls(const Matrix& x_positive, const Matrix& y_positive,
                                       const Matrix& w_positive, const TwoPartOptions& options) {
  Eigen::VectorXd start = Eigen::VectorXd::Zero(x_positive.cols());
  const double mean = column_mean(y_positive);
  if (mean > 0.0 && start.size() > 0) start[0] = std::log(mean);
  Eigen::VectorXd eta(x_positive.rows());
  const double* cost = y_positive.data();
  const double* prior = w_positive.data();
  return run_irls(x_positive, std::move(start), eta, options, [&](Eigen::Index r) {
    const double linear = eta[r];
    const double mu = std::exp(linear);
    return detail::RowTerms{prior[r], (cost[r] - mu) / mu + linear};
  });
}

}  // namespace hurdlekit

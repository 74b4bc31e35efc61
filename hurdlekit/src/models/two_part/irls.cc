// The two IRLS loops. Every step is one pass over the rows in blocks: the block's
// X b, its working weights and responses, and its share of the penalised normal
// equations (or, for the elastic net, the stored working columns). Working
// storage is allocated once per fit.
#include <array>
#include <cmath>

#include "column_stats/largest_change.h"
#include "hurdlekit/column_stats.h"
#include "hurdlekit/two_part.h"
#include "models/two_part/part_fits.h"
#include "models/two_part/wls_solver.h"

namespace hurdlekit {
namespace {

// Runs IRLS steps from start until the largest coefficient change is below tol.
// row_terms(eta, r, weight, response) turns row r's linear predictor into its
// working weight and response. The solver is left as the last step left it.
template <class PartTerms>
[[nodiscard]] ModelResult<GlmFit> run_irls(const Matrix& x, Eigen::VectorXd coefficients, const TwoPartOptions& options,
                                           detail::WlsSolver& solver, PartTerms row_terms) {
  auto block_terms = [&](Eigen::Index start, Eigen::Index count, double* weight, double* response) {
    std::array<double, detail::kRowBlock> eta;
    detail::block_linear_predictor(x, coefficients, start, count, eta.data());
    for (Eigen::Index k = 0; k < count; ++k) row_terms(eta[k], start + k, weight[k], response[k]);
  };
  for (std::size_t step = 0;;) {
    if (step >= options.max_iter) return std::unexpected(ModelError::Kind::NotConverged);
    if (!solver.solve(x, block_terms)) return std::unexpected(ModelError::Kind::LinearSolveFailed);
    ++step;
    const Eigen::VectorXd& next = solver.solution();
    // Strictly greater, so a NaN tol never converges.
    if (options.tol > detail::largest_change(next.data(), coefficients.data(), next.size())) {
      return GlmFit{Matrix(next), step};
    }
    coefficients = next;
  }
}

template <class Indicator, class Prior>
ModelResult<GlmFit> logistic_irls(const Matrix& x, Indicator indicator, Prior prior, const TwoPartOptions& options) {
  const double floor = options.min_weight;
  detail::WlsSolver solver(x.rows(), x.cols(), options.penalty, false);
  return run_irls(x, Eigen::VectorXd::Zero(x.cols()), options, solver,
                  [=](double eta, Eigen::Index r, double& weight, double& response) {
                    const double mu = 1.0 / (std::exp(-eta) + 1.0);
                    const double variance = (1.0 - mu) * mu;
                    const double floored = (variance < floor || std::isnan(variance)) ? floor : variance;
                    weight = floored * prior[r];
                    response = (indicator[r] - mu) / floored + eta;
                  });
}

template <class Prior>
ModelResult<detail::GammaPartFit> gamma_irls(const Matrix& x_positive, const Matrix& y_positive, Prior prior,
                                             const TwoPartOptions& options) {
  // Coefficient 0 (the intercept by convention) starts at the log of the mean cost.
  Eigen::VectorXd start = Eigen::VectorXd::Zero(x_positive.cols());
  const double mean = column_mean(y_positive);
  const double* cost = y_positive.data();
  if (mean > 0.0 && start.size() > 0) start[0] = std::log(mean);
  // The working weights are the prior weights at every step.
  detail::WlsSolver solver(x_positive.rows(), x_positive.cols(), options.penalty, true);
  auto fit = run_irls(x_positive, std::move(start), options, solver,
                      [=](double eta, Eigen::Index r, double& weight, double& response) {
                        const double mu = std::exp(eta);
                        weight = prior[r];
                        response = (cost[r] - mu) / mu + eta;
                      });
  if (!fit) return std::unexpected(fit.error());
  return detail::GammaPartFit{std::move(*fit), solver.penalized_cross()};
}

}  // namespace

namespace detail {

ModelResult<GlmFit> logistic_part(const Matrix& x, IndicatorColumn indicator, const double* prior,
                                  const TwoPartOptions& options) {
  return with_indicator(indicator, [&](auto indicator_column) {
    return with_prior(prior,
                      [&](auto prior_column) { return logistic_irls(x, indicator_column, prior_column, options); });
  });
}

ModelResult<GammaPartFit> gamma_part(const Matrix& x_positive, const Matrix& y_positive, const double* prior,
                                     const TwoPartOptions& options) {
  return with_prior(prior,
                    [&](auto prior_column) { return gamma_irls(x_positive, y_positive, prior_column, options); });
}

}  // namespace detail

ModelResult<GlmFit> fit_logistic_irls(const Matrix& x, const Matrix& d, const Matrix& w,
                                      const TwoPartOptions& options) {
  return detail::logistic_part(x, detail::IndicatorColumn{d.data(), false}, w.data(), options);
}

ModelResult<GlmFit> fit_gamma_log_irls(const Matrix& x_positive, const Matrix& y_positive, const Matrix& w_positive,
                                       const TwoPartOptions& options) {
  auto fit = detail::gamma_part(x_positive, y_positive, w_positive.data(), options);
  if (!fit) return std::unexpected(fit.error());
  return std::move(fit->fit);
}

}  // namespace hurdlekit

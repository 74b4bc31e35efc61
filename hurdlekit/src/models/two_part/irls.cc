// The two IRLS loops. Every step is one pass over the rows in blocks: the block's
// X b with Eigen, its working weights and responses, and its share of the
// penalised normal equations (or, for the elastic net, the stored working
// columns). Working storage is allocated once per fit.
#include <array>
#include <cmath>

#include "hurdlekit/two_part.h"
#include "hurdlekit/utils.h"
#include "models/two_part/wls_solver.h"
#include "utils/mod/largest_change.h"

namespace hurdlekit {
namespace {

// Runs IRLS steps from start until the largest coefficient change is below tol.
// row_terms(eta, r, weight, response) turns row r's linear predictor into its
// working weight and response.
template <class PartTerms>
[[nodiscard]] ModelResult<GlmFit> run_irls(const Matrix& x, Eigen::VectorXd coefficients, const TwoPartOptions& options,
                                           PartTerms row_terms) {
  detail::WlsSolver solver(x.rows(), x.cols(), options.penalty);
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

}  // namespace

ModelResult<GlmFit> fit_logistic_irls(const Matrix& x, const Matrix& d, const Matrix& w,
                                      const TwoPartOptions& options) {
  const double* indicator = d.data();
  const double* prior = w.data();
  const double floor = options.min_weight;
  return run_irls(x, Eigen::VectorXd::Zero(x.cols()), options,
                  [=](double eta, Eigen::Index r, double& weight, double& response) {
                    const double mu = 1.0 / (std::exp(-eta) + 1.0);
                    const double variance = (1.0 - mu) * mu;
                    const double floored = (variance < floor || std::isnan(variance)) ? floor : variance;
                    weight = floored * prior[r];
                    response = (indicator[r] - mu) / floored + eta;
                  });
}

ModelResult<GlmFit> fit_gamma_log_irls(const Matrix& x_positive, const Matrix& y_positive, const Matrix& w_positive,
                                       const TwoPartOptions& options) {
  // Coefficient 0 (the intercept by convention) starts at the log of the mean cost.
  Eigen::VectorXd start = Eigen::VectorXd::Zero(x_positive.cols());
  const double mean = column_mean(y_positive);
  if (mean > 0.0 && start.size() > 0) start[0] = std::log(mean);
  const double* cost = y_positive.data();
  const double* prior = w_positive.data();
  return run_irls(x_positive, std::move(start), options,
                  [=](double eta, Eigen::Index r, double& weight, double& response) {
                    const double mu = std::exp(eta);
                    weight = prior[r];
                    response = (cost[r] - mu) / mu + eta;
                  });
}

}  // namespace hurdlekit

// The two IRLS loops. Every step is one pass over the rows in blocks: the block's
// X b, its working weights and responses, and its share of the penalised normal
// equations (or, for the elastic net, the stored working columns). Working
// storage is allocated once per fit. Designs of few distinct rows with unit
// prior weights take each step's per-row terms from a table of their patterns.
#include <array>
#include <cmath>
#include <cstdint>
#include <variant>
#include <vector>

#include "column_stats/largest_change.h"
#include "hurdlekit/column_stats.h"
#include "hurdlekit/two_part.h"
#include "models/two_part/part_fits.h"
#include "models/two_part/pattern_sums.h"
#include "models/two_part/row_patterns.h"
#include "models/two_part/wls_solver.h"

namespace hurdlekit {
namespace {

// Runs IRLS steps from start until the largest coefficient change is below tol.
// step(coefficients) solves one step into the solver, false when it fails. The
// solver is left as the last step left it.
template <class Step>
[[nodiscard]] ModelResult<GlmFit> iterate(Eigen::VectorXd coefficients, const TwoPartOptions& options,
                                          const detail::WlsSolver& solver, Step step) {
  for (std::size_t iteration = 0;;) {
    if (iteration >= options.max_iter) return std::unexpected(ModelError::Kind::NotConverged);
    if (!step(coefficients)) return std::unexpected(ModelError::Kind::LinearSolveFailed);
    ++iteration;
    const Eigen::VectorXd& next = solver.solution();
    // Strictly greater, so a NaN tol never converges.
    if (options.tol > detail::largest_change(next.data(), coefficients.data(), next.size())) {
      return GlmFit{Matrix(next), iteration};
    }
    coefficients = next;
  }
}

// row_terms(eta, r, weight, response) turns row r's linear predictor into its
// working weight and response.
template <class PartTerms>
[[nodiscard]] ModelResult<GlmFit> run_irls(const Matrix& x, Eigen::VectorXd coefficients, const TwoPartOptions& options,
                                           detail::WlsSolver& solver, PartTerms row_terms) {
  return iterate(std::move(coefficients), options, solver, [&](const Eigen::VectorXd& b) {
    auto block_terms = [&](Eigen::Index start, Eigen::Index count, double* weight, double* response) {
      std::array<double, detail::kRowBlock> eta;
      detail::block_linear_predictor(x, b, start, count, eta.data());
      for (Eigen::Index k = 0; k < count; ++k) row_terms(eta[k], start + k, weight[k], response[k]);
    };
    return solver.solve(x, block_terms);
  });
}

// Pattern g's row and its linear predictor, the sum in the order of the row-by-row pass.
struct PatternRow {
  std::array<double, detail::kMaxPatternColumns> x{};
  double eta = 0.0;
};

PatternRow pattern_row(const Matrix& rows, Eigen::Index g, const Eigen::VectorXd& b) {
  PatternRow row;
  double sum = 0.0;
  for (Eigen::Index j = 0; j < rows.cols(); ++j) {
    row.x[static_cast<std::size_t>(j)] = rows(g, j);
    sum += rows(g, j) * b[j];
  }
  row.eta = sum;
  return row;
}

// Whether the pattern tables can stand in for the rows: unit prior weights and
// the normal equations.
bool by_pattern(const detail::RowPatterns* patterns, const double* prior, const Penalty& penalty) {
  return patterns != nullptr && prior == nullptr && !std::holds_alternative<Penalty::ElasticNet>(penalty.choice);
}

// The logistic part with the indicator y > 0 and unit prior weights: a row's
// terms depend on its pattern and indicator alone, key 2 g + d.
ModelResult<GlmFit> logistic_irls_by_pattern(const Matrix& x, const detail::RowPatterns& patterns,
                                             const double* outcome, const TwoPartOptions& options) {
  const double floor = options.min_weight;
  const Eigen::Index p = x.cols();
  const Eigen::Index stride = detail::keyed_stride(p);
  std::vector<std::uint8_t> keys(patterns.codes.size());
  for (std::size_t r = 0; r < keys.size(); ++r) {
    keys[r] = static_cast<std::uint8_t>(2 * patterns.codes[r] + (outcome[r] > 0.0 ? 1 : 0));
  }
  std::vector<double> table(static_cast<std::size_t>(2 * patterns.rows.rows() * stride));
  detail::WlsSolver solver(x.rows(), p, options.penalty, false);
  return iterate(Eigen::VectorXd::Zero(p), options, solver, [&](const Eigen::VectorXd& b) {
    for (Eigen::Index g = 0; g < patterns.rows.rows(); ++g) {
      const PatternRow row = pattern_row(patterns.rows, g, b);
      const double mu = 1.0 / (std::exp(-row.eta) + 1.0);
      const double variance = (1.0 - mu) * mu;
      const double floored = (variance < floor || std::isnan(variance)) ? floor : variance;
      for (const int d : {0, 1}) {
        const double response = (static_cast<double>(d) - mu) / floored + row.eta;
        detail::keyed_terms(row.x.data(), p, floored, response, table.data() + (2 * g + d) * stride);
      }
    }
    return solver.solve_with_sums([&](bool, Matrix& a, double* moment, std::vector<double>& scratch) {
      detail::sum_keyed_terms<detail::Sums::kCrossAndMoment>(keys.data(), x.rows(), p, table.data(), a, moment,
                                                             scratch);
    });
  });
}

// The cost part with unit prior weights: the cross products are the patterns',
// the moments take each row's cost.
ModelResult<detail::GammaPartFit> gamma_irls_by_pattern(const detail::RowPatterns& patterns, const Matrix& y_positive,
                                                        const TwoPartOptions& options) {
  const Eigen::Index n = y_positive.rows();
  const Eigen::Index p = patterns.rows.cols();
  const Eigen::Index m = patterns.rows.rows();
  const Eigen::Index stride = detail::keyed_stride(p);
  Eigen::VectorXd start = Eigen::VectorXd::Zero(p);
  const double mean = column_mean(y_positive);
  const double* cost = y_positive.data();
  if (mean > 0.0 && start.size() > 0) start[0] = std::log(mean);
  std::vector<double> table(static_cast<std::size_t>(m * stride));
  for (Eigen::Index g = 0; g < m; ++g) {
    const PatternRow row = pattern_row(patterns.rows, g, start);
    detail::keyed_cross_and_row(row.x.data(), p, 1.0, table.data() + g * stride);
  }
  std::vector<double> eta(static_cast<std::size_t>(m));
  std::vector<double> mu(static_cast<std::size_t>(m));
  detail::WlsSolver solver(n, p, options.penalty, true);
  auto fit = iterate(std::move(start), options, solver, [&](const Eigen::VectorXd& b) {
    for (Eigen::Index g = 0; g < m; ++g) {
      eta[static_cast<std::size_t>(g)] = pattern_row(patterns.rows, g, b).eta;
      mu[static_cast<std::size_t>(g)] = std::exp(eta[static_cast<std::size_t>(g)]);
    }
    // The unit weight times the response is the response.
    auto response = [&](Eigen::Index r, std::uint8_t key) { return (cost[r] - mu[key]) / mu[key] + eta[key]; };
    return solver.solve_with_sums([&](bool with_cross, Matrix& a, double* moment, std::vector<double>& scratch) {
      const std::uint8_t* codes = patterns.codes.data();
      if (with_cross) {
        detail::sum_keyed_rows<true>(codes, n, p, table.data(), response, a, moment, scratch);
      } else {
        detail::sum_keyed_rows<false>(codes, n, p, table.data(), response, a, moment, scratch);
      }
    });
  });
  if (!fit) return std::unexpected(fit.error());
  return detail::GammaPartFit{std::move(*fit), solver.penalized_cross()};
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
                                  const TwoPartOptions& options, const RowPatterns* patterns) {
  if (indicator.from_outcome && by_pattern(patterns, prior, options.penalty)) {
    return logistic_irls_by_pattern(x, *patterns, indicator.values, options);
  }
  return with_indicator(indicator, [&](auto indicator_column) {
    return with_prior(prior,
                      [&](auto prior_column) { return logistic_irls(x, indicator_column, prior_column, options); });
  });
}

ModelResult<GammaPartFit> gamma_part(const Matrix& x_positive, const Matrix& y_positive, const double* prior,
                                     const TwoPartOptions& options, const RowPatterns* patterns) {
  if (by_pattern(patterns, prior, options.penalty)) return gamma_irls_by_pattern(*patterns, y_positive, options);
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

#include "analytics/modeling/outcome_model_fit.h"

#include <fmt/format.h>

#include "hurdlekit/lognormal.h"
#include "hurdlekit/two_part.h"

namespace corvane {
namespace {

// Mean over rows of exposed minus unexposed, each difference formed first and
// summed in row order.
double mean_difference(const hurdlekit::Matrix& exposed, const hurdlekit::Matrix& unexposed) {
  double sum = 0.0;
  for (Eigen::Index i = 0; i < exposed.rows(); ++i) sum += exposed(i) - unexposed(i);
  return sum / static_cast<double>(exposed.rows());
}

double positive_share(const OutcomeModelInput& input) {
  if (input.n_rows == 0) return 0.0;
  return static_cast<double>(input.n_positive) / static_cast<double>(input.n_rows);
}

// Either the estimate or the error text of one model.
struct ModelOutcome {
  std::optional<double> amd;
  std::optional<std::string> error;
};

ModelOutcome fit_two_part_outcome(const OutcomeModelInput& input, bool with_text) {
  const double share = positive_share(input);
  if (!(share < kTwoPartPositiveShareLimit)) {
    if (!with_text) return {};
    return {std::nullopt,
            fmt::format("not_applicable: positive_share={:.4f} exceeds threshold={:.3f}", share,
                        kTwoPartPositiveShareLimit)};
  }
  const auto fit = hurdlekit::fit_two_part(input.model_input, outcome_two_part_options());
  if (!fit) {
    if (!with_text) return {};
    return {std::nullopt, fit.error().message()};
  }
  const hurdlekit::TwoPartPrediction exposed =
      hurdlekit::two_part_predict(*fit, input.design_exposed);
  const hurdlekit::TwoPartPrediction unexposed =
      hurdlekit::two_part_predict(*fit, input.design_unexposed);
  return {mean_difference(exposed.expected, unexposed.expected), std::nullopt};
}

ModelOutcome fit_lognormal_outcome(const OutcomeModelInput& input, bool with_text) {
  const auto fit = hurdlekit::fit_lognormal(input.model_input);
  if (!fit) {
    if (!with_text) return {};
    return {std::nullopt, fit.error().message()};
  }
  return {mean_difference(hurdlekit::lognormal_predict(*fit, input.design_exposed),
                          hurdlekit::lognormal_predict(*fit, input.design_unexposed)),
          std::nullopt};
}

}  // namespace

hurdlekit::TwoPartOptions outcome_two_part_options() {
  hurdlekit::TwoPartOptions options;
  options.penalty = hurdlekit::Penalty::Ridge{.lambda = 1e-4, .intercept_unpenalized = true};
  options.max_iter = 50;
  options.tol = 1e-6;
  options.min_weight = 1e-6;
  options.robust = false;
  return options;
}

OutcomeModelResult fit_models_for_outcome(std::span<const PersonYearPanelRow> rows,
                                          OutcomeAccessor accessor) {
  auto input = prepare_outcome_model_input(rows, accessor);
  if (!input) {
    OutcomeModelResult result;
    const std::string text = fmt::format("pre-fit input check failed: {}", input.error().check);
    result.two_part_error = text;
    result.lognormal_error = text;
    result.n_rows = rows.size();
    result.n_positive = input.error().n_positive;
    return result;
  }
  return fit_cost_models(*input);
}

OutcomeModelResult fit_cost_models(const OutcomeModelInput& input) {
  ModelOutcome two_part = fit_two_part_outcome(input, true);
  ModelOutcome lognormal = fit_lognormal_outcome(input, true);
  return OutcomeModelResult{
      two_part.amd, lognormal.amd,   std::move(two_part.error), std::move(lognormal.error),
      input.n_rows, input.n_positive};
}

AdjustedMeanDifferences fit_cost_model_estimates(const OutcomeModelInput& input) {
  return {fit_two_part_outcome(input, false).amd, fit_lognormal_outcome(input, false).amd};
}

}  // namespace corvane

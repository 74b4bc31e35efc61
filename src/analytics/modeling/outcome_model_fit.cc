/*
 * Turns a prepared outcome input into the adjusted mean difference (exposed minus unexposed) of a
 * two-part and a log-normal cost model. Each public entry builds one MeanDifference and passes it
 * to the two fit helpers. The helpers fit with the library and then ask the MeanDifference for the
 * estimate. MeanDifference averages predictions either over the input's two counterfactual designs
 * or, for a resample, over covariate patterns. The two-part model is skipped once the positive
 * share reaches kTwoPartPositiveShareLimit, and the log-normal model is fitted whatever the
 * two-part one gave.
 */
#include "analytics/modeling/outcome_model_fit.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <vector>

#include "hurdlekit/lognormal.h"
#include "hurdlekit/matrix_ops.h"
#include "hurdlekit/two_part.h"

namespace corvane {
namespace {

// Mean over rows of exposed minus unexposed, each difference formed first and
// summed in row order.
double mean_difference(const hurdlekit::Matrix& exposed, const hurdlekit::Matrix& unexposed) {
  // Callers pass designs of a prepared input, which always has at least two rows, so the divisor
  // below is never zero.
  double sum = 0.0;
  for (Eigen::Index i = 0; i < exposed.rows(); ++i) sum += exposed(i) - unexposed(i);
  return sum / static_cast<double>(exposed.rows());
}

// The full design row of a covariate pattern with the given exposure, on the
// kept columns, times the coefficients: summed in column order from zero, as
// the library's matrix-vector product sums a row.
double linear_predictor(const OutcomeRowValues& pattern, double exposure,
                        const std::vector<std::size_t>& kept,
                        const hurdlekit::Matrix& coefficients) {
  // Position j of full is design column j before pruning, and kept[k] names the one the k-th
  // coefficient belongs to. For example, with kept {0, 1, 2} (male dropped), a year-3 pattern
  // gives 1*b0 + exposure*b1 + 3*b2.
  const std::array<double, 4> full = {1.0, exposure, static_cast<double>(pattern.followup_year),
                                      pattern.male ? 1.0 : 0.0};
  double sum = 0.0;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    sum += full[kept[k]] * coefficients(static_cast<Eigen::Index>(k));
  }
  return sum;
}

// The adjusted mean difference of a fit: from the two counterfactual designs,
// or, for a resample prepared without them, from each covariate pattern's
// predictions, formed once and looked up row by row. Both give the same bits:
// a row's prediction depends on its design row alone, and the differences are
// summed in row order.
class MeanDifference {
 public:
  // Holds the input by reference, so the input must outlive this object; without patterns, every
  // estimate uses the input's counterfactual designs.
  explicit MeanDifference(const OutcomeModelInput& input) : input_(input) {}
  // The patterns and rows must describe the same values the input was prepared from; rows.picks,
  // when set, selects the resample being estimated.
  MeanDifference(const OutcomeModelInput& input, const CovariatePatterns& patterns,
                 OutcomeRows rows)
      : input_(input), patterns_(&patterns), rows_(rows) {}

  double two_part(const hurdlekit::TwoPartFit& fit) const {
    if (patterns_ == nullptr) {
      return mean_difference(hurdlekit::two_part_predict(fit, input_.design_exposed).expected,
                             hurdlekit::two_part_predict(fit, input_.design_unexposed).expected);
    }
    // Per pattern, the expected cost is the logistic probability of a positive cost times exp of
    // the gamma part's linear predictor.
    return by_pattern([&](const OutcomeRowValues& pattern, double exposure) {
      const double probability = hurdlekit::sigmoid(
          linear_predictor(pattern, exposure, input_.kept_columns, fit.logistic_coefficients));
      const double conditional_mean = std::exp(
          linear_predictor(pattern, exposure, input_.kept_columns, fit.gamma_coefficients));
      return probability * conditional_mean;
    });
  }

  double lognormal(const hurdlekit::LognormalFit& fit) const {
    if (patterns_ == nullptr) {
      return mean_difference(hurdlekit::lognormal_predict(fit, input_.design_exposed),
                             hurdlekit::lognormal_predict(fit, input_.design_unexposed));
    }
    return by_pattern([&](const OutcomeRowValues& pattern, double exposure) {
      // The log-scale prediction is back-transformed by exp and scaled by the fit's smearing
      // factor.
      return std::exp(linear_predictor(pattern, exposure, input_.kept_columns, fit.coefficients)) *
             fit.smearing_factor;
    });
  }

 private:
  template <class Predict>
  double by_pattern(Predict predict) const {
    // One slot per possible pattern number. covariate_patterns yields at most 256 patterns
    // numbered 0..255, so every uint8 number lands inside the array, and slots past
    // patterns.size() are never read.
    std::array<double, 256> difference;
    for (std::size_t c = 0; c < patterns_->patterns.size(); ++c) {
      difference[c] = predict(patterns_->patterns[c], 1.0) - predict(patterns_->patterns[c], 0.0);
    }
    const std::uint8_t* numbers = patterns_->numbers.data();
    double sum = 0.0;
    // A resample reads the pattern number of each picked row, so a row picked twice counts twice.
    // For example, picks {4, 4, 9} add difference[numbers[4]] twice and divide by 3.
    if (rows_.picks != nullptr) {
      for (const std::size_t pick : *rows_.picks) sum += difference[numbers[pick]];
    } else {
      for (std::size_t i = 0; i < rows_.size(); ++i) sum += difference[numbers[i]];
    }
    return sum / static_cast<double>(rows_.size());
  }

  const OutcomeModelInput& input_;
  const CovariatePatterns* patterns_ = nullptr;
  OutcomeRows rows_;
};

// Zero rows give share 0 instead of a division by zero, which leaves the two-part model eligible.
double positive_share(const OutcomeModelInput& input) {
  if (input.n_rows == 0) return 0.0;
  return static_cast<double>(input.n_positive) / static_cast<double>(input.n_rows);
}

// Either the estimate or the error text of one model.
struct ModelOutcome {
  std::optional<double> amd;
  std::optional<std::string> error;
};

ModelOutcome fit_two_part_outcome(const OutcomeModelInput& input, const MeanDifference& difference,
                                  bool with_text) {
  const double share = positive_share(input);
  // Written as not-less-than so the limit itself is excluded. For example, 995 positives of 1000
  // give share 0.995, so the model is not fitted and the text reads positive_share=0.9950 exceeds
  // threshold=0.995.
  if (!(share < kTwoPartPositiveShareLimit)) {
    // Estimate-only callers get an empty outcome, and no text is formatted.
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
  return {difference.two_part(*fit), std::nullopt};
}

ModelOutcome fit_lognormal_outcome(const OutcomeModelInput& input, const MeanDifference& difference,
                                   bool with_text) {
  const auto fit = hurdlekit::fit_lognormal(input.model_input);
  if (!fit) {
    if (!with_text) return {};
    return {std::nullopt, fit.error().message()};
  }
  return {difference.lognormal(*fit), std::nullopt};
}

}  // namespace

hurdlekit::TwoPartOptions outcome_two_part_options() {
  hurdlekit::TwoPartOptions options;
  // A ridge penalty of 1e-4 on every coefficient but the intercept; these settings are shared by
  // every two-part fit made through this function.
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
    // n_rows counts every given row, while n_positive counts only the positives seen before the
    // check failed.
    result.n_rows = rows.size();
    result.n_positive = input.error().n_positive;
    return result;
  }
  return fit_cost_models(*input);
}

OutcomeModelResult fit_cost_models(const OutcomeModelInput& input) {
  const MeanDifference difference(input);
  // The log-normal fit runs regardless of the two-part outcome, so each model's estimate and error
  // are independent.
  ModelOutcome two_part = fit_two_part_outcome(input, difference, true);
  ModelOutcome lognormal = fit_lognormal_outcome(input, difference, true);
  return OutcomeModelResult{
      two_part.amd, lognormal.amd,   std::move(two_part.error), std::move(lognormal.error),
      input.n_rows, input.n_positive};
}

AdjustedMeanDifferences fit_cost_model_estimates(const OutcomeModelInput& input) {
  const MeanDifference difference(input);
  // An absent estimate here means the model was skipped or failed, without saying which.
  return {fit_two_part_outcome(input, difference, false).amd,
          fit_lognormal_outcome(input, difference, false).amd};
}

AdjustedMeanDifferences fit_cost_model_estimates(const OutcomeModelInput& input,
                                                 const CovariatePatterns& patterns,
                                                 OutcomeRows rows) {
  const MeanDifference difference(input, patterns, rows);
  return {fit_two_part_outcome(input, difference, false).amd,
          fit_lognormal_outcome(input, difference, false).amd};
}

}  // namespace corvane

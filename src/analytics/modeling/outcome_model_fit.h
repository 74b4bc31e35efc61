#pragma once
// The point estimates of the two cost models for one outcome: the adjusted mean
// difference (exposed minus unexposed) of the two-part and of the log-normal
// model, or the text that says why there is none.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "analytics/modeling/outcome_accessor.h"
#include "analytics/modeling/outcome_model_input.h"
#include "analytics/panels/person_year_panel.h"
#include "hurdlekit/records.h"

namespace corvane {

struct OutcomeModelResult {
  std::optional<double> two_part_amd;  // present exactly when the two-part fit succeeded
  std::optional<double> lognormal_amd;
  std::optional<std::string> two_part_error;
  std::optional<std::string> lognormal_error;
  std::uint64_t n_rows = 0;
  std::uint64_t n_positive = 0;
};

// At or above this share of positive outcomes the two-part model is not fitted.
inline constexpr double kTwoPartPositiveShareLimit = 0.995;

// The options of every two-part fit: a light ridge off the intercept.
hurdlekit::TwoPartOptions outcome_two_part_options();

// Prepares the rows and fits both models; a failed check puts
// "pre-fit input check failed: {check}" into both error texts.
OutcomeModelResult fit_models_for_outcome(std::span<const PersonYearPanelRow> rows,
                                          OutcomeAccessor accessor);

// Fits both models on a prepared input (the log-normal model also when the
// two-part model is skipped or fails).
OutcomeModelResult fit_cost_models(const OutcomeModelInput& input);

// The two estimates alone, without texts, as the bootstrap keeps them.
struct AdjustedMeanDifferences {
  std::optional<double> two_part;
  std::optional<double> lognormal;
};
AdjustedMeanDifferences fit_cost_model_estimates(const OutcomeModelInput& input);

// The same for an input prepared from `rows` without the counterfactual
// designs (CounterfactualDesigns::kSkip): each covariate pattern's predictions
// are formed once. `patterns` numbers the rows of rows.values, of which there
// are at least 20 (fewer take another form of the library's product).
AdjustedMeanDifferences fit_cost_model_estimates(const OutcomeModelInput& input,
                                                 const CovariatePatterns& patterns,
                                                 OutcomeRows rows);

}  // namespace corvane

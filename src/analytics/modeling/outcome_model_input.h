#pragma once
// The design of the cost models for one outcome: the outcome values clamped at
// zero, the intercept / exposure / follow-up year / male columns after pruning,
// and the two counterfactual copies with every row exposed or unexposed.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "analytics/modeling/outcome_accessor.h"
#include "analytics/panels/person_year_panel.h"
#include "hurdlekit/matrix.h"
#include "hurdlekit/records.h"

namespace corvane {

struct OutcomeModelInput {
  hurdlekit::ModelInput model_input;   // pruned design (column 1 the exposure), outcome; no weights
  hurdlekit::Matrix design_exposed;    // the pruned design with exposure 1.0 in every row
  hurdlekit::Matrix design_unexposed;  // ... and 0.0 in every row (both only when asked for)
  std::vector<std::size_t> kept_columns;  // of intercept, exposure, follow-up year, male
  std::uint64_t n_rows = 0;
  std::uint64_t n_positive = 0;
};

// Why the rows cannot be modelled: "no rows", "non-finite outcome values",
// "insufficient exposure variation" or "exposure column dropped unexpectedly",
// with the positives counted up to the failing check.
struct PreparationFailure {
  std::string_view check;
  std::uint64_t n_positive = 0;
};

// What the preparation reads of one row: the outcome as the accessor gives it
// and the three covariates. Read once per outcome, so the resamples do not chase
// each row's person again.
struct OutcomeRowValues {
  double outcome = 0;
  std::int32_t followup_year = 0;
  bool exposed = false;
  bool male = false;  // sex exactly "male"
};

std::vector<OutcomeRowValues> outcome_row_values(std::span<const PersonYearPanelRow> rows,
                                                 OutcomeAccessor accessor);

// The rows a preparation reads: every row in order, or (for a bootstrap
// resample) position i holding the row at picks[i].
struct OutcomeRows {
  std::span<const OutcomeRowValues> values;
  const std::vector<std::size_t>* picks = nullptr;

  std::size_t size() const { return picks ? picks->size() : values.size(); }
  const OutcomeRowValues& operator[](std::size_t i) const {
    return picks ? values[(*picks)[i]] : values[i];
  }
};

// The covariates of the rows apart from the exposure, numbered in order of
// first appearance: rows of one number have the same counterfactual
// predictions, so a resample forms them once per number.
struct CovariatePatterns {
  std::vector<OutcomeRowValues> patterns;  // by number; outcome and exposure unused
  std::vector<std::uint8_t> numbers;       // per row of the values
};

// None when the rows have more than 256 distinct covariate patterns.
std::optional<CovariatePatterns> covariate_patterns(std::span<const OutcomeRowValues> values);

// Whether the preparation builds the two counterfactual designs.
enum class CounterfactualDesigns { kBuild, kSkip };

// Fills `input` in place; its matrices keep their storage from call to call, so
// the bootstrap reuses one input per worker.
[[nodiscard]] std::expected<void, PreparationFailure> prepare_outcome_model_input(
    OutcomeRows rows, OutcomeModelInput& input,
    CounterfactualDesigns counterfactuals = CounterfactualDesigns::kBuild);

[[nodiscard]] std::expected<OutcomeModelInput, PreparationFailure> prepare_outcome_model_input(
    std::span<const PersonYearPanelRow> rows, OutcomeAccessor accessor);

}  // namespace corvane

/*
 * Turns panel rows into the matrices the cost models are fitted on. outcome_row_values reads each
 * row once into a compact record. prepare_outcome_model_input then builds the outcome vector and
 * the four-column design in one pass, directly or through a resample's picks; it checks that
 * exposure varies, prunes columns with the library and optionally derives the all-exposed and
 * all-unexposed designs. covariate_patterns numbers the non-exposure covariates so resample
 * predictions are formed once per pattern. The in-place overload reuses an input's storage across
 * calls, and the span overload wraps it for a single fit.
 */
#include "analytics/modeling/outcome_model_input.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "hurdlekit/preprocess.h"

namespace corvane {
namespace {

constexpr Eigen::Index kDesignColumns = 4;  // intercept, exposure, follow-up year, male
constexpr Eigen::Index kExposureColumn = 1;
// How many picks ahead a resample prefetches; it affects only memory access, not any result.
constexpr std::size_t kPrefetchAhead = 16;

}  // namespace

std::vector<OutcomeRowValues> outcome_row_values(std::span<const PersonYearPanelRow> rows,
                                                 OutcomeAccessor accessor) {
  std::vector<OutcomeRowValues> values;
  values.reserve(rows.size());
  for (const PersonYearPanelRow& row : rows) {
    // Sex must equal exactly "male"; any other text, including another letter case, counts as not
    // male.
    values.push_back({accessor(row), row.followup_year(), row.is_scd(), row.sex() == "male"});
  }
  return values;
}

std::optional<CovariatePatterns> covariate_patterns(std::span<const OutcomeRowValues> values) {
  constexpr std::size_t kMaxPatterns = 256;
  CovariatePatterns out;
  out.numbers.reserve(values.size());
  std::unordered_map<std::uint64_t, std::uint8_t> number_of;
  for (const OutcomeRowValues& row : values) {
    // The key puts the year's 32 bits above the male bit, so year 3 male gives 7 and year 3 female
    // gives 6; negative years become distinct large unsigned values.
    const std::uint64_t key =
        (std::uint64_t{static_cast<std::uint32_t>(row.followup_year)} << 1) | (row.male ? 1u : 0u);
    auto found = number_of.find(key);
    if (found == number_of.end()) {
      // A 257th distinct pattern would not fit a uint8 number, so the whole numbering is refused.
      if (out.patterns.size() == kMaxPatterns) return std::nullopt;
      found = number_of.emplace(key, static_cast<std::uint8_t>(out.patterns.size())).first;
      // Outcome and exposure are set to zero here; only the year and sex of a pattern are read
      // later.
      out.patterns.push_back({0.0, row.followup_year, false, row.male});
    }
    out.numbers.push_back(found->second);
  }
  return out;
}

std::expected<void, PreparationFailure> prepare_outcome_model_input(
    OutcomeRows rows, OutcomeModelInput& input, CounterfactualDesigns counterfactuals) {
  const std::size_t n = rows.size();
  // Zero rows fail before any matrix is resized, so the input is left as it was.
  if (n == 0) return std::unexpected(PreparationFailure{"no rows", 0});

  // The outcome and the full design in one pass, so a resample reads each
  // picked row once; the design keeps its storage when the row count is the
  // same as the last time.
  hurdlekit::Matrix& outcome = input.model_input.outcome;
  hurdlekit::Matrix& design = input.model_input.design;
  outcome.resize(static_cast<Eigen::Index>(n), 1);
  design.resize(static_cast<Eigen::Index>(n), kDesignColumns);
  double* const outcome_values = outcome.data();
  double* const intercept = design.col(0).data();
  double* const exposed = design.col(1).data();
  double* const followup_year = design.col(2).data();
  double* const male = design.col(3).data();
  std::uint64_t positive = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // A resample's rows lie anywhere in the values: ask for them ahead.
    if (rows.picks != nullptr && i + kPrefetchAhead < n) {
      __builtin_prefetch(&rows.values[(*rows.picks)[i + kPrefetchAhead]]);
    }
    const OutcomeRowValues& row = rows[i];
    double value = row.outcome;
    // Negative costs and -0.0 count as no cost.
    if (std::isfinite(value) && !(value > 0.0)) value = 0.0;
    if (!std::isfinite(value)) {
      // The positive count so far is reported, and the matrices are left partly written.
      return std::unexpected(PreparationFailure{"non-finite outcome values", positive});
    }
    if (value > 0.0) ++positive;
    outcome_values[i] = value;
    intercept[i] = 1.0;
    exposed[i] = row.exposed ? 1.0 : 0.0;
    followup_year[i] = static_cast<double>(row.followup_year);
    male[i] = row.male ? 1.0 : 0.0;
  }

  // This is checked after the loop, so a single row with a non-finite outcome reports that failure
  // instead.
  if (n < 2)
    return std::unexpected(PreparationFailure{"insufficient exposure variation", positive});
  const auto exposure = design.col(kExposureColumn);
  // A spread under 1e-12 means every row has the same exposure (for example, all exposed), so
  // there is no contrast to estimate.
  if (!(std::abs(exposure.maxCoeff() - exposure.minCoeff()) > 1e-12)) {
    return std::unexpected(PreparationFailure{"insufficient exposure variation", positive});
  }

  // The library's pruning; the design is copied only when it drops a column.
  hurdlekit::IndexList kept = hurdlekit::varying_columns(design);
  const auto kept_exposure = std::ranges::find(kept, static_cast<std::size_t>(kExposureColumn));
  if (kept_exposure == kept.end()) {
    return std::unexpected(PreparationFailure{"exposure column dropped unexpectedly", positive});
  }
  // The exposure's column index in the pruned design, for example 1 when the intercept survives.
  const auto exposure_position = static_cast<Eigen::Index>(kept_exposure - kept.begin());
  if (kept.size() < static_cast<std::size_t>(kDesignColumns)) {
    // Columns are copied in kept order, so pruned column k is original column kept[k], which
    // linear_predictor relies on.
    hurdlekit::Matrix pruned(design.rows(), static_cast<Eigen::Index>(kept.size()));
    for (std::size_t k = 0; k < kept.size(); ++k) {
      pruned.col(static_cast<Eigen::Index>(k)) = design.col(static_cast<Eigen::Index>(kept[k]));
    }
    design = std::move(pruned);
  }
  input.kept_columns = std::move(kept);
  // Skipped for resamples estimated by pattern; the input's earlier counterfactual matrices then
  // stay unchanged.
  if (counterfactuals == CounterfactualDesigns::kBuild) {
    input.design_exposed = design;
    input.design_exposed.col(exposure_position).setOnes();
    input.design_unexposed = design;
    input.design_unexposed.col(exposure_position).setZero();
  }
  // Cleared on each call, so a reused input never carries weights or cluster labels into a fit.
  input.model_input.weights.reset();
  input.model_input.cluster_labels.reset();
  input.n_rows = n;
  input.n_positive = positive;
  return {};
}

std::expected<OutcomeModelInput, PreparationFailure> prepare_outcome_model_input(
    std::span<const PersonYearPanelRow> rows, OutcomeAccessor accessor) {
  const std::vector<OutcomeRowValues> values = outcome_row_values(rows, accessor);
  OutcomeModelInput input;
  // values lives until this call returns; the input keeps matrices, not references to the values.
  if (auto prepared = prepare_outcome_model_input(OutcomeRows{values}, input); !prepared) {
    return std::unexpected(prepared.error());
  }
  return input;
}

}  // namespace corvane

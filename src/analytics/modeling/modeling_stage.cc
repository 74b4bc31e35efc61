/*
 * Runs stage 9, producing the seven protocol lists. The entry point builds the primary outcomes,
 * then the outcome models over the matched rows, and also the robustness and expanded-age
 * analyses, which touch only their own output fields. With more than one OpenMP thread, those two
 * analyses run on a second thread while the models run. Each outcome goes through run_outcome: it
 * appends one diagnostics row, then fits the point estimate, then the bootstrap, and appends the
 * outcome's model rows to the chosen list.
 */
#include "analytics/modeling/modeling_stage.h"

#include <array>
#include <future>
#include <span>
#include <string_view>

#include "analytics/modeling/bootstrap.h"
#include "analytics/modeling/cumulative_person_rows.h"
#include "analytics/modeling/expanded_age_analysis.h"
#include "analytics/modeling/outcome_input_diagnostics.h"
#include "analytics/modeling/outcome_model_fit.h"
#include "analytics/modeling/outcome_model_rows.h"
#include "analytics/modeling/panel_id_groups.h"
#include "analytics/modeling/primary_outcomes.h"
#include "analytics/modeling/robustness_analyses.h"
#include "common/logging.h"
#include "common/number_text.h"
#include "common/openmp_threads.h"

namespace corvane {
namespace {

// Pairs the component label written into the rows with the accessor that reads that cost.
struct ComponentOutcome {
  std::string_view name;
  OutcomeAccessor accessor;
};

// The order here fixes the order of the component diagnostics and model rows.
constexpr std::array<ComponentOutcome, 4> kComponentOutcomes = {{
    {"lpr", outcome_lpr_cost},
    {"lmdb", outcome_lmdb_cost},
    {"primary_care", outcome_primary_care_cost},
    {"hospital_drugs", outcome_hospital_drug_cost},
}};

// Diagnostics, point fit, bootstrap, then the outcome's two model rows.
void run_outcome(std::span<const PersonYearPanelRow> rows, OutcomeAccessor accessor,
                 const OutcomeLabels& labels, std::uint64_t draws, std::uint64_t seed,
                 ModelingOutputs& outputs, std::vector<TwoPartModelRow>& model_rows) {
  // One diagnostics row per run_outcome call, so outputs.diagnostics lists the annual outcome,
  // then each discount rate, then the four components.
  outputs.diagnostics.push_back(outcome_input_diagnostics(rows, accessor, labels.endpoint,
                                                          labels.component, labels.discount_rate));
  const OutcomeModelResult point = fit_models_for_outcome(rows, accessor);
  const BootstrapResults bootstrap =
      bootstrap_adjusted_mean_difference(rows, accessor, draws, seed);
  // Moves each returned row into the target list after any rows already there.
  for (TwoPartModelRow& row : outcome_model_rows(labels, point, bootstrap)) {
    model_rows.push_back(std::move(row));
  }
}

void run_outcome_models(const ModelingStageInputs& inputs, ModelingOutputs& outputs) {
  const std::span<const PersonYearPanelRow> matched = inputs.matched_panel_rows;

  // The annual outcome uses the configured draws and seed as they are.
  run_outcome(matched, outcome_total_cost, {"annual_person_year_total_cost", {}, {}},
              inputs.models.bootstrap_iter, inputs.models.bootstrap_seed, outputs,
              outputs.annual_models);

  // Grouped once and reused for every discount rate.
  const PanelIdGroups groups = group_by_panel_id(matched);
  for (const double rate : inputs.models.discount_rates) {
    // Built anew inside the loop: the struct can be neither copied nor moved, and its rows point
    // at its components. It therefore has to outlive run_outcome's use of person_rows.rows, which
    // it does until the end of the iteration.
    CumulativePersonRows person_rows;
    build_cumulative_person_rows(matched, groups, rate, inputs.models.cumulative_entry_end_year,
                                 person_rows);
    // Each rate's bootstrap seed comes from cumulative_bootstrap_seed.
    run_outcome(person_rows.rows, outcome_total_cost, {"cumulative_10y", {}, rate},
                inputs.models.bootstrap_iter,
                cumulative_bootstrap_seed(inputs.models.bootstrap_seed, rate), outputs,
                outputs.cumulative_models);
  }

  for (const ComponentOutcome& component : kComponentOutcomes) {
    // All four components share one derived draw count and one derived seed.
    run_outcome(matched, component.accessor, {"component", std::string(component.name), {}},
                component_bootstrap_draws(inputs.models.bootstrap_iter),
                component_bootstrap_seed(inputs.models.bootstrap_seed), outputs,
                outputs.component_models);
  }
}

}  // namespace

ModelingOutputs run_modeling_and_protocol_outputs(const ModelingStageInputs& inputs) {
  ModelingOutputs outputs;
  // The robustness re-runs and the expanded-age matching share nothing with the
  // models, and run mostly on one thread: with more than one, they run beside
  // the models, each part writing its own fields.
  const auto matching_analyses = [&inputs, &outputs] {
    outputs.robustness = build_robustness_rows(inputs);
    outputs.expanded_age_rows = build_expanded_age_rows(inputs);
  };
  std::future<void> beside;
  if (openmp_max_threads() > 1) beside = std::async(std::launch::async, matching_analyses);
  outputs.primary_outcomes = build_primary_outcomes(inputs.panel_rows, inputs.models);
  // Without matched rows, no diagnostics or model rows are added at all.
  if (!inputs.matched_panel_rows.empty()) run_outcome_models(inputs, outputs);
  // The future is valid only when std::async was launched above. Otherwise the analyses run here,
  // on this thread, after the models.
  if (beside.valid()) {
    beside.get();  // rethrows what the other thread threw
  } else {
    matching_analyses();
  }
  log_info(
      "built model/protocol outputs: primary_outcomes={} annual_models={} cumulative_models={} "
      "component_models={} diagnostics={} robustness={} expanded_age_rows={}",
      format_count_with_thousands_separators(outputs.primary_outcomes.size()),
      format_count_with_thousands_separators(outputs.annual_models.size()),
      format_count_with_thousands_separators(outputs.cumulative_models.size()),
      format_count_with_thousands_separators(outputs.component_models.size()),
      format_count_with_thousands_separators(outputs.diagnostics.size()),
      format_count_with_thousands_separators(outputs.robustness.size()),
      format_count_with_thousands_separators(outputs.expanded_age_rows.size()));
  return outputs;
}

}  // namespace corvane

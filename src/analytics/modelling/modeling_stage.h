#pragma once
// Stage 9: the protocol models. Placeholder until the modelling exists: every
// list is empty. The row types stand in for their real definitions.

#include <cstdint>
#include <vector>

#include "analytics/matching/matching_stage.h"
#include "data_sources/component_matrix.h"
#include "data_sources/person_record.h"
#include "run_config.h"

namespace corvane {

struct PrimaryOutcomeRow {};
struct TwoPartModelRow {};
struct ModelInputDiagnosticsRow {};
struct RobustnessRow {};
struct ExpandedAgeResultRow {};

// What the driver lends the stage, all read-only.
struct ModelingStageInputs {
  const std::vector<PersonYearPanelRow>& panel_rows;
  const RunConfig& config;
  const std::vector<PersonYearPanelRow>& matched_panel_rows;
  const std::vector<PersonRecord>& persons;
  const ComponentMatrix& components;
  const std::vector<std::int32_t>& years;
  const CensoringMap& censoring;
};

struct ModelingOutputs {
  std::vector<PrimaryOutcomeRow> primary_outcomes;
  std::vector<TwoPartModelRow> annual_models;
  std::vector<TwoPartModelRow> cumulative_models;
  std::vector<TwoPartModelRow> component_models;
  std::vector<ModelInputDiagnosticsRow> diagnostics;
  std::vector<RobustnessRow> robustness;
  std::vector<ExpandedAgeResultRow> expanded_age_rows;
};

// Stage 9. Never fails: a model that cannot be fitted says so in its rows.
ModelingOutputs run_modeling_and_protocol_outputs(const ModelingStageInputs& inputs);

}  // namespace corvane

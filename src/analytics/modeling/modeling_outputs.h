#pragma once
// What stage 9 borrows from the driver and the seven protocol lists it returns.
// Stages 10, 13 and 14 include this header, not the stage's entry.

#include <cstdint>
#include <vector>

#include "analytics/modeling/expanded_age_result_row.h"
#include "analytics/modeling/model_input_diagnostics_row.h"
#include "analytics/modeling/primary_outcome_row.h"
#include "analytics/modeling/robustness_row.h"
#include "analytics/modeling/two_part_model_row.h"
#include "analytics/panels/person_year_panel.h"
#include "config/cohort_window.h"
#include "config/matching_settings.h"
#include "config/model_settings.h"
#include "data_sources/censoring_map.h"
#include "data_sources/component_matrix.h"
#include "data_sources/person_record.h"

namespace corvane {

// What the driver lends the stage, all read-only.
struct ModelingStageInputs {
  const std::vector<PersonYearPanelRow>& panel_rows;
  const CohortWindow& window;
  const MatchingSettings& matching;  // for the re-runs with the wider age limit or other settings
  const ModelSettings& models;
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

}  // namespace corvane

#pragma once
// Stage 10: the protocol tables. Placeholder: writes nothing.

#include <vector>

#include "analytics/modelling/modeling_stage.h"
#include "pipeline_error.h"
#include "run_config.h"

namespace corvane {

// Stage 10.
Status write_modeling_outputs(const std::vector<PrimaryOutcomeRow>& primary_outcomes,
                              const RunConfig& config,
                              const std::vector<TwoPartModelRow>& annual_models,
                              const std::vector<TwoPartModelRow>& cumulative_models,
                              const std::vector<TwoPartModelRow>& component_models,
                              const std::vector<ModelInputDiagnosticsRow>& diagnostics,
                              const std::vector<RobustnessRow>& robustness,
                              const std::vector<ExpandedAgeResultRow>& expanded_age_rows);

}  // namespace corvane

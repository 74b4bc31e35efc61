#include "analytics/modelling/modeling_stage.h"

#include "analytics/modelling/expanded_age_analysis.h"
#include "analytics/modelling/robustness_analyses.h"

namespace corvane {

// Placeholder until the outcome models exist: only the robustness and
// expanded-age lists are asked for.
ModelingOutputs run_modeling_and_protocol_outputs(const ModelingStageInputs& inputs) {
  ModelingOutputs outputs;
  outputs.robustness = build_robustness_rows(inputs);
  outputs.expanded_age_rows = build_expanded_age_rows(inputs);
  return outputs;
}

}  // namespace corvane

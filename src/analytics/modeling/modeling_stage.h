#pragma once
// Stage 9: the protocol models.

#include "analytics/modeling/modeling_outputs.h"

namespace corvane {

// Stage 9. Never fails: a model that cannot be fitted says so in its rows.
ModelingOutputs run_modeling_and_protocol_outputs(const ModelingStageInputs& inputs);

}  // namespace corvane

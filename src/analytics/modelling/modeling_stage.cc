#include "analytics/modelling/modeling_stage.h"

namespace corvane {

ModelingOutputs run_modeling_and_protocol_outputs(const ModelingStageInputs& /*inputs*/) {
  return ModelingOutputs{};
}

}  // namespace corvane

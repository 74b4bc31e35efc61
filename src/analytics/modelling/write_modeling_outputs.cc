#include "analytics/modelling/write_modeling_outputs.h"

namespace corvane {

Status write_modeling_outputs(const ModelingOutputs& /*outputs*/, const RunConfig& /*config*/) {
  return {};
}

}  // namespace corvane

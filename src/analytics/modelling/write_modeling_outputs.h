#pragma once
// Stage 10: the seven protocol tables.

#include "analytics/modelling/modeling_outputs.h"
#include "common/pipeline_error.h"
#include "config/run_config.h"

namespace corvane {

// Stage 10. Placeholder: writes nothing.
[[nodiscard]] Status write_modeling_outputs(const ModelingOutputs& outputs,
                                            const RunConfig& config);

}  // namespace corvane

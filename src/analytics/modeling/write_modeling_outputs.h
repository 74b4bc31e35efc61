#pragma once
// Stage 10: the seven protocol tables.

#include "analytics/modeling/modeling_outputs.h"
#include "common/pipeline_error.h"
#include "config/run_config.h"

namespace corvane {

// Stage 10: the seven lists, each as the CSV table of its name in the output
// folder, in the order of ModelingOutputs. The first table that cannot be
// written ends the stage with its error; the later ones are not written.
[[nodiscard]] Status write_modeling_outputs(const ModelingOutputs& outputs,
                                            const RunConfig& config);

}  // namespace corvane

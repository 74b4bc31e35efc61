#pragma once
// Stage 10: the seven protocol tables.

#include "analytics/modeling/modeling_outputs.h"
#include "common/open_folder.h"
#include "common/pipeline_error.h"

namespace corvane {

// Stage 10: the seven lists, each as the CSV table of its name in the open folder
// `output_dir`, in the order of ModelingOutputs. The first table that cannot be
// written ends the stage with its error; the later ones are not written.
[[nodiscard]] Status write_modeling_outputs(const ModelingOutputs& outputs,
                                            const OpenFolder& output_dir);

}  // namespace corvane

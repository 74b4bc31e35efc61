#pragma once
// The pipeline driver: the 14 stages in their fixed order.

#include "analysis_pipeline/pipeline_progress.h"
#include "common/pipeline_error.h"
#include "config/run_config.h"

namespace corvane {

// Runs every stage through run_stage and returns at the first failure with
// that stage's error. The driver owns what the stages return and lends it to
// later stages; everything is released, newest first, when it returns.
[[nodiscard]] Status run_descriptive_pipeline(PipelineProgress& progress, const RunConfig& config);

}  // namespace corvane

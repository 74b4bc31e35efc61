#pragma once
// Stage 14: the two standardized download bundles. Placeholder: writes nothing.

#include "analytics/descriptive/descriptive_aggregates.h"
#include "analytics/modelling/modeling_outputs.h"
#include "common/pipeline_error.h"
#include "config/run_config.h"

namespace corvane {

// Stage 14.
[[nodiscard]] Status write_standardized_download_bundles(const DescriptiveAggregates& aggregates,
                                                         const RunConfig& config,
                                                         const ModelingOutputs& models);

}  // namespace corvane

#pragma once
// Stage 5: the component inputs, priced into the costed person-year matrix.

#include "data_sources/component_matrix.h"
#include "pipeline_error.h"
#include "run_config.h"

namespace corvane {

Result<ComponentMatrix> load_and_prepare_components(const RunConfig& config);

}  // namespace corvane

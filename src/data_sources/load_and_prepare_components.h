#pragma once
// Stage 5: the component inputs, priced into the costed person-year matrix.

#include "common/pipeline_error.h"
#include "config/run_config.h"
#include "data_sources/component_matrix.h"

namespace corvane {

[[nodiscard]] Result<ComponentMatrix> load_and_prepare_components(const RunConfig& config);

}  // namespace corvane

#pragma once
// Stage 11: tariff and cost metadata, hospital-drug and ATC tables.

#include <cstdint>
#include <vector>

#include "data_sources/person_index.h"
#include "pipeline_error.h"
#include "run_config.h"

namespace corvane {

// Stage 11.
Status write_auxiliary_outputs(const RunConfig& config, const std::vector<std::int32_t>& years,
                               const PersonIndex& person_index);

}  // namespace corvane

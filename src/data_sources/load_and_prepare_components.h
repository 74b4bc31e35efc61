#pragma once
// Stage 5: the component inputs, priced into the costed person-year matrix.

#include <filesystem>

#include "common/pipeline_error.h"
#include "config/cohort_window.h"
#include "config/tariff_profile.h"
#include "data_sources/component_matrix.h"

namespace corvane {

// The inputs are read from `input_dir`; the window's year bounds select the
// years kept, `weights` price the counts.
[[nodiscard]] Result<ComponentMatrix> load_and_prepare_components(
    const std::filesystem::path& input_dir, const CohortWindow& window,
    const TariffWeights& weights);

}  // namespace corvane

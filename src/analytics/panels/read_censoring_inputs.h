#pragma once
// Reads the optional censoring inputs of the input folder into the censoring map.

#include <filesystem>
#include <optional>

#include "analytics/panels/censoring_map.h"
#include "pipeline_error.h"

namespace corvane {

// "cohort_analysis.arrow" (its path resolved by the driver), then
// "vnds_person_summary" and "dod_deaths" as CSV, or JSON when the CSV is absent.
Result<CensoringMap> read_censoring_inputs(
    const std::filesystem::path& input_dir,
    const std::optional<std::filesystem::path>& cohort_analysis_path);

}  // namespace corvane

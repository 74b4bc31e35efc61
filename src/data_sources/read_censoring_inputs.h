#pragma once
// Reads the optional censoring inputs of the input folder into the censoring map.

#include <filesystem>
#include <optional>

#include "common/pipeline_error.h"
#include "data_sources/censoring_map.h"

namespace corvane {

// "cohort_analysis.arrow" (its path resolved by the driver; none when absent),
// then "vnds_person_summary" and "dod_deaths" of `input_dir`, each as CSV, or as
// JSON when the CSV is absent. Absent files contribute nothing.
// Errors, in step order: opening "cohort_analysis.arrow" (Io or Arrow), one of
// its record batches (Arrow "{path}: {reason}"), the vnds table, the dod table
// (Csv for a CSV file; Io or Json for a JSON file).
[[nodiscard]] Result<CensoringMap> read_censoring_inputs(
    const std::filesystem::path& input_dir,
    const std::optional<std::filesystem::path>& cohort_analysis_path);

}  // namespace corvane

#pragma once
// Stage 2: the two required input files.

#include <filesystem>

#include "common/pipeline_error.h"

namespace corvane {

struct RequiredInputs {
  std::filesystem::path cohort_base;  // "cohort_base.arrow"
  std::filesystem::path scd_results;  // "scd_results.arrow"
};

// Both paths, or the MissingInput of the first file that is absent (the
// cohort file is looked up first, and alone when it is missing).
[[nodiscard]] Result<RequiredInputs> resolve_required_inputs(
    const std::filesystem::path& input_dir);

}  // namespace corvane

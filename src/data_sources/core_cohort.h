#pragma once
// Stages 3 and 4: the cohort and exposure rows, and the person dimension.
// Placeholder until the cohort readers exist: nothing is read and the
// person dimension is empty.

#include <filesystem>
#include <vector>

#include "data_sources/person_record.h"
#include "pipeline_error.h"

namespace corvane {

// The rows of "cohort_base.arrow" and "scd_results.arrow" (placeholder: none).
struct CoreCohortData {};

// Stage 3.
Result<CoreCohortData> load_core_cohort_data(const std::filesystem::path& cohort_base,
                                             const std::filesystem::path& scd_results);

// Stage 4: one person per distinct person_id, in cohort file order. Never fails.
std::vector<PersonRecord> build_person_dimension(const CoreCohortData& data);

}  // namespace corvane

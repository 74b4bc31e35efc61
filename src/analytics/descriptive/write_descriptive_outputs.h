#pragma once
// Stage 8: the descriptive tables and the primary matching run's tables.

#include <vector>

#include "analytics/descriptive/descriptive_aggregates.h"
#include "analytics/matching/case_control_matching.h"
#include "analytics/matching/matching_balance.h"
#include "common/open_folder.h"
#include "common/pipeline_error.h"

namespace corvane {

// Writes the eleven tables in their fixed order into the open `output_dir`; the
// first failing table ends the stage and the tables before it stay.
[[nodiscard]] Status write_descriptive_outputs(const DescriptiveAggregates& aggregates,
                                               const OpenFolder& output_dir,
                                               const MatchingRunOutput& matching);

}  // namespace corvane

#pragma once
// Stage 12: disclosure control over the CSV tables of the output folder.
// Placeholder: checks nothing and returns no rows.

#include <vector>

#include "common/pipeline_error.h"
#include "config/run_config.h"

namespace corvane {

// One line of the disclosure report (placeholder).
struct DisclosureCheckRow {};

// Stage 12.
[[nodiscard]] Result<std::vector<DisclosureCheckRow>> apply_disclosure_controls(
    const RunConfig& config);

}  // namespace corvane

#pragma once
// Stage 12: disclosure control over the CSV tables of the output folder. Each
// table is blocked when it has an identifier column, or copied into the safe-export
// folder with its small counts masked; the report lists what became of each.

#include <vector>

#include "common/pipeline_error.h"
#include "config/run_config.h"
#include "disclosure_control/disclosure_check_row.h"

namespace corvane {

// Stage 12. The safe-export folder is locked while the stage writes into it: a
// run that finds it in use by another fails with Io naming the folder.
[[nodiscard]] Result<std::vector<DisclosureCheckRow>> apply_disclosure_controls(
    const RunConfig& config);

}  // namespace corvane

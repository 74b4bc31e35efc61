#pragma once
// The disclosure report "disclosure_download_check.csv": one row per scanned
// table, written into both the output and the safe-export folder.

#include <filesystem>
#include <vector>

#include "common/open_folder.h"
#include "common/pipeline_error.h"
#include "disclosure_control/disclosure_check_row.h"
#include "disclosure_control/staged_export.h"

namespace corvane {

// Sorts the rows stably by `file` (bytewise), writes the report into the new
// export and, under a temporary name, into the open output folder, puts the new
// export in place in the safe-export folder, then the output folder's report
// in place of the old one (kept aside), and only then commits the export; logs
// the closing line and returns the sorted rows. On failure the safe-export
// folder and the output folder's report are as they were.
[[nodiscard]] Result<std::vector<DisclosureCheckRow>> finish_disclosure_report(
    std::vector<DisclosureCheckRow> rows, const OpenFolder& output_dir, StagedExport& staged);

}  // namespace corvane

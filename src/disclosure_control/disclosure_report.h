#pragma once
// The disclosure report "disclosure_download_check.csv": one row per scanned
// table, written into both the output and the safe-export folder.

#include <filesystem>
#include <vector>

#include "common/pipeline_error.h"
#include "disclosure_control/disclosure_check_row.h"
#include "disclosure_control/staged_export.h"

namespace corvane {

// Writes the rows, in the order given, as the report in `folder` (a table without
// rows is an empty file; a link in its place is replaced). Errors: those of
// write_csv_table.
[[nodiscard]] Status write_disclosure_check_csv(const std::vector<DisclosureCheckRow>& rows,
                                                const std::filesystem::path& folder);

// Sorts the rows stably by `file` (bytewise), writes the report into the output
// folder and then, when that worked, stages it for the safe-export folder and
// puts every staged file there in place; logs the closing line and returns the
// sorted rows.
[[nodiscard]] Result<std::vector<DisclosureCheckRow>> finish_disclosure_report(
    std::vector<DisclosureCheckRow> rows, const std::filesystem::path& output_dir,
    const std::filesystem::path& safe_export_dir, StagedExport& staged);

}  // namespace corvane

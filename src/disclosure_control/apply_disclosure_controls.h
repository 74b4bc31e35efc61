#pragma once
// Stage 12: disclosure control over the CSV tables of the output folder. Each
// table is blocked when it has an identifier column, or copied into the safe-export
// folder with its small counts masked; the report lists what became of each.

#include <optional>
#include <vector>

#include "common/folder_lock.h"
#include "common/open_folder.h"
#include "common/pipeline_error.h"
#include "config/disclosure_settings.h"
#include "config/folder_settings.h"
#include "disclosure_control/disclosure_check_row.h"

namespace corvane {

// Stage 12, over the tables of the open `output_dir`, the output folder that the
// run holds since stage 1. `safe_lock` is the safe-export folder's lock that the
// run took before its first stage (claim_run_folders); when the run holds none
// the stage creates and locks the folder itself, failing with Io naming the
// folder when another run holds it. The folders are checked again (the safe folder
// must still be the locked one), every table is read one record at a time, and
// the copies and the report appear in the safe-export folder only when every
// table succeeded: after a failure the folder holds what it held before.
[[nodiscard]] Result<std::vector<DisclosureCheckRow>> apply_disclosure_controls(
    const FolderSettings& folders, const OpenFolder& output_dir,
    const DisclosureSettings& disclosure, std::optional<FolderLock>& safe_lock);

// The stage on its own: opens the output folder and takes and releases the
// safe-export folder's lock itself.
[[nodiscard]] Result<std::vector<DisclosureCheckRow>> apply_disclosure_controls(
    const FolderSettings& folders, const DisclosureSettings& disclosure);

}  // namespace corvane

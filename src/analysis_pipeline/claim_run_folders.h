#pragma once
// Before the first stage: the run's output folder and safe-export folder,
// checked, made where missing and locked, so that a folder in use by another
// run, in either role, or a safe-export folder that is refused costs nothing.

#include <optional>
#include <vector>

#include "common/claim_folder.h"
#include "common/folder_lock.h"
#include "common/pipeline_error.h"
#include "config/disclosure_settings.h"
#include "config/folder_settings.h"

namespace corvane {

// The locks the run holds from before its first stage: the output folder's
// until the run ends, the safe-export folder's until the disclosure stage ends.
struct RunFolderLocks {
  std::optional<FolderLock> output;       // none: stage 1 makes the folder and says why it cannot
  std::optional<FolderLock> safe_export;  // none: no disclosure stage, or stage 12 takes it
  // The folders this run made on the way to the safe-export folder, outermost
  // first: a run that fails takes them back while they are still empty.
  std::vector<MadeFolder> safe_export_made;
};

// Claims both folders, in the order of their resolved paths, so that runs
// started together with the two folders in crossed roles claim them in the
// same order and one of them gets both. The safe-export folder is first
// checked against the output folder (check_export_folders). A folder that
// cannot be made is left to the stage that makes it: the output folder to
// stage 1, and a safe-export folder inside an output folder that cannot be
// made, too. When either folder is in use by another run, what this run made
// is taken back and the error is Io "ResourceBusy" naming that folder. Each
// locked folder is then put back as it was when a killed run left a safe
// export in it unfinished. Errors as check_no_broken_link,
// check_export_folders, claim_folder and undo_unfinished_export.
[[nodiscard]] Result<RunFolderLocks> claim_run_folders(const FolderSettings& folders,
                                                       const DisclosureSettings& disclosure);

}  // namespace corvane

#pragma once
// The safe-export folder: where it may lie, and the lock that keeps it to one run.
//
// It must lie outside the output folder's path: were it the output folder, the
// masked copies would overwrite the run's tables; were it an ancestor, the
// blocked individual-level tables would sit inside the export. Both are decided
// on the folders themselves (device and inode), not on path texts, so a link or
// a bind mount to the output folder or one of its ancestors is refused as well.

#include <filesystem>
#include <optional>

#include "common/folder_lock.h"
#include "common/pipeline_error.h"
#include "config/disclosure_settings.h"
#include "config/folder_settings.h"

namespace corvane {

// InvalidArgument when the safe-export folder is the output folder or one of
// the folders above it. Either folder may not exist yet: a missing folder is
// placed by its nearest existing ancestor and the names below it. Io when a path
// cannot be resolved or an existing folder cannot be examined. Creates and
// writes nothing.
[[nodiscard]] Status check_export_folders(const std::filesystem::path& output_dir,
                                          const std::filesystem::path& safe_export_dir);

// InvalidArgument when the safe-export folder (which must exist) cannot be
// replaced whole: it is a mount point, another user owns it (and the run is not
// root), or the folder holding it cannot be written. Creates nothing.
[[nodiscard]] Status check_export_replaceable(const std::filesystem::path& safe_export_dir);

// Creates the safe-export folder with its missing parents and locks it in place
// (nothing is written into it). Errors: Io when it cannot be created or opened,
// Io "ResourceBusy" when another run holds it (the folders made are removed
// again), and those of check_export_replaceable.
[[nodiscard]] Result<FolderLock> create_and_lock_safe_export_dir(
    const std::filesystem::path& safe_export_dir);

// Run before the first stage, after the output folder's lock, so that a bad
// safe-export folder costs nothing: checks it against the output folder, locks
// it, or creates and locks it when missing, and returns the lock, which the run
// holds until the disclosure stage ends. Nothing when the disclosure stage is
// switched off, and nothing when the safe folder lies in an output folder that
// cannot be created (the first stage then fails with that, the clearer error;
// should it not, the disclosure stage takes the lock itself). Errors as
// check_export_folders, check_export_replaceable and
// create_and_lock_safe_export_dir.
[[nodiscard]] Result<std::optional<FolderLock>> lock_safe_export_dir(
    const FolderSettings& folders, const DisclosureSettings& disclosure);

}  // namespace corvane

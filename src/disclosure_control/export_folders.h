#pragma once
// The safe-export folder: where it may lie.
//
// It must lie outside the output folder's path: were it the output folder, the
// masked copies would overwrite the run's tables; were it an ancestor, the
// blocked individual-level tables would sit inside the export. Both are decided
// on the folders themselves (device and inode), not on path texts, so a link or
// a bind mount to the output folder or one of its ancestors is refused as well.

#include <filesystem>

#include "common/pipeline_error.h"

namespace corvane {

// InvalidArgument when the safe-export folder is the output folder or one of
// the folders above it. Either folder may not exist yet: a missing folder is
// placed by its nearest existing ancestor and the names below it. Io when a path
// cannot be resolved or an existing folder cannot be examined. Creates and
// writes nothing.
[[nodiscard]] Status check_export_folders(const std::filesystem::path& output_dir,
                                          const std::filesystem::path& safe_export_dir);

}  // namespace corvane

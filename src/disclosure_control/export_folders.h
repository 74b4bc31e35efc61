#pragma once
// The safe-export folder must lie outside the output folder's own path: were it
// the output folder, the masked copies would overwrite the run's tables; were it
// an ancestor, the blocked individual-level tables would sit inside the export.

#include <filesystem>

#include "common/pipeline_error.h"

namespace corvane {

// InvalidArgument when the safe-export folder is the output folder or one of its
// ancestors, after both are made absolute and `.`, `..`, trailing separators and
// the symbolic links of their existing parts are resolved. Io when a path cannot
// be resolved. Creates and writes nothing.
[[nodiscard]] Status check_export_folders(const std::filesystem::path& output_dir,
                                          const std::filesystem::path& safe_export_dir);

}  // namespace corvane

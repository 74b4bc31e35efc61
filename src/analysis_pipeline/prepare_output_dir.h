#pragma once
// Stage 1: the output folder.

#include <filesystem>

#include "common/folder_lock.h"
#include "common/pipeline_error.h"

namespace corvane {

// Creates `output_dir` with every missing parent (an existing folder is fine) and
// locks it for this run (the caller keeps the lock until the run ends), then
// removes what runs killed while writing left there. Fails with
// Io when the folder cannot be created or another run holds it.
[[nodiscard]] Result<FolderLock> prepare_output_dir(const std::filesystem::path& output_dir);

}  // namespace corvane

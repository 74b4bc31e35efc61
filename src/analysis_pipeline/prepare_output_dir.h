#pragma once
// Stage 1: the output folder.

#include <filesystem>
#include <optional>

#include "common/folder_lock.h"
#include "common/pipeline_error.h"

namespace corvane {

// Returns the output folder's lock for this run (the caller keeps it until the
// run ends): `held`, taken before the first stage, while the path still names
// that folder, or else the lock of `output_dir` made here with every missing
// parent. Then removes from the locked folder the hidden temporaries of the
// program's own files that runs killed while writing left there. Fails with
// Io when the folder cannot be created or another run holds it.
[[nodiscard]] Result<FolderLock> prepare_output_dir(const std::filesystem::path& output_dir,
                                                    std::optional<FolderLock> held);

}  // namespace corvane

#pragma once
// Finding input files in the input folder.

#include <filesystem>
#include <optional>
#include <string_view>

#include "common/pipeline_error.h"

namespace corvane {

// The file system reports metadata for the entry `path` names: the input is
// present. A folder counts, and a symbolic link whatever it leads to: one that
// leads nowhere names a file the run cannot reach, which opening it refuses by
// name, rather than an absent input. Any other failure (absent, no permission
// on the folder) counts as absent.
bool input_present(const std::filesystem::path& path);

// `input_dir` joined with `file_name` when it is present. Otherwise:
// MissingInput "Tried: {path}" when the file is required, or no path (and no
// error) when it is optional.
[[nodiscard]] Result<std::optional<std::filesystem::path>> resolve_input_path(
    const std::filesystem::path& input_dir, std::string_view file_name, bool required);

}  // namespace corvane

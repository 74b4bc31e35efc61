#pragma once
// Finding input files in the input folder.

#include <filesystem>
#include <optional>
#include <string_view>

#include "common/pipeline_error.h"

namespace corvane {

// `input_dir` joined with `file_name` when the file system reports metadata for
// it (a folder counts too, and a symbolic link whatever it leads to). Otherwise: MissingInput
// "Tried: {path}" when the file is required, or no path (and no error) when it is optional.
[[nodiscard]] Result<std::optional<std::filesystem::path>> resolve_input_path(
    const std::filesystem::path& input_dir, std::string_view file_name, bool required);

}  // namespace corvane

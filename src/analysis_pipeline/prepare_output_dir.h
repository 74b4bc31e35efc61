#pragma once
// Stage 1: the output folder.

#include <filesystem>

#include "common/pipeline_error.h"

namespace corvane {

// Creates `output_dir` with every missing parent; an existing folder is fine.
[[nodiscard]] Status prepare_output_dir(const std::filesystem::path& output_dir);

}  // namespace corvane

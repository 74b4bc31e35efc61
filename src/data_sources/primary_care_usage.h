#pragma once
// "primary_care_usage.csv" of stage 5, adding its rows into the matrix.

#include <filesystem>
#include <optional>

#include "common/pipeline_error.h"
#include "data_sources/component_matrix.h"

namespace corvane {

// An absent path returns at once.
[[nodiscard]] Status accumulate_primary_care_usage(const std::optional<std::filesystem::path>& path,
                                                   ComponentMatrix& matrix);

}  // namespace corvane

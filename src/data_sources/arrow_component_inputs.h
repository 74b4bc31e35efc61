#pragma once
// The four Arrow component inputs of stage 5, each adding its rows into the matrix.

#include <filesystem>
#include <optional>

#include "common/pipeline_error.h"
#include "data_sources/component_matrix.h"

namespace corvane {

// An absent optional path returns at once.
[[nodiscard]] Status accumulate_lpr_cost_placeholder(const std::filesystem::path& path,
                                                     ComponentMatrix& matrix);
[[nodiscard]] Status accumulate_lmdb_usage(const std::filesystem::path& path,
                                           ComponentMatrix& matrix);
[[nodiscard]] Status accumulate_lmdb_cost_placeholder(const std::filesystem::path& path,
                                                      ComponentMatrix& matrix);
[[nodiscard]] Status accumulate_hospital_drugs_usage(
    const std::optional<std::filesystem::path>& path, ComponentMatrix& matrix);

}  // namespace corvane

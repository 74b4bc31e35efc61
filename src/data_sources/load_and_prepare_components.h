#pragma once
// Stage 5: the component inputs, priced into the costed person-year matrix.

#include <filesystem>
#include <optional>

#include "data_sources/component_matrix.h"
#include "pipeline_error.h"
#include "run_config.h"

namespace corvane {

Result<ComponentMatrix> load_and_prepare_components(const RunConfig& config);

// The five readers, each adding its input's rows into `matrix`. An absent
// optional path returns at once.
Status accumulate_lpr_cost_placeholder(const std::filesystem::path& path, ComponentMatrix& matrix);
Status accumulate_lmdb_usage(const std::filesystem::path& path, ComponentMatrix& matrix);
Status accumulate_lmdb_cost_placeholder(const std::filesystem::path& path,
                                        ComponentMatrix& matrix);
Status accumulate_primary_care_usage(const std::optional<std::filesystem::path>& path,
                                     ComponentMatrix& matrix);
Status accumulate_hospital_drugs_usage(const std::optional<std::filesystem::path>& path,
                                       ComponentMatrix& matrix);

}  // namespace corvane

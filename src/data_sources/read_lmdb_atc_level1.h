#pragma once
// Reads "lmdb_atc_level1.arrow": dispensed prescriptions by person, year and
// first-level ATC code, one row per usable input row, in file order.

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "common/pipeline_error.h"
#include "data_sources/lmdb_atc_row.h"

namespace corvane {

using LmdbAtcRowSink = std::function<void(const LmdbAtcRowView&)>;

// Passes every usable row to `sink`, in file order. No path gives no rows. A
// missing required column is Arrow "lmdb_atc_level1.arrow missing required
// columns", before any row; a damaged batch ends the reading with its error.
[[nodiscard]] Status read_lmdb_atc_level1_rows(const std::optional<std::filesystem::path>& path,
                                               const LmdbAtcRowSink& sink);

// The same rows held in a list.
[[nodiscard]] Result<std::vector<LmdbAtcRow>> read_lmdb_atc_level1(
    const std::optional<std::filesystem::path>& path);

}  // namespace corvane

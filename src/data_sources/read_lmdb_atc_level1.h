#pragma once
// Reads "lmdb_atc_level1.arrow": dispensed prescriptions by person, year and
// first-level ATC code, one row per usable input row, in file order.
//
// A national file holds some ten million rows: its batches are read and their
// rows turned into views on all OpenMP threads, a few batches at a time, so
// memory holds a window of batches whatever the length of the file.

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "common/pipeline_error.h"
#include "data_sources/lmdb_atc_row.h"

namespace corvane {

// A run of usable rows, the next in file order. The views and their texts last
// only until the call returns.
using LmdbAtcRowsSink = std::function<void(std::span<const LmdbAtcRowView>)>;

// Passes every usable row to `sink`, in file order, a run at a time. No path
// gives no rows. A missing required column is Arrow "lmdb_atc_level1.arrow
// missing required columns", before any row; a damaged batch ends the reading
// with its error, after the rows of the batches before it.
[[nodiscard]] Status read_lmdb_atc_level1_rows(const std::optional<std::filesystem::path>& path,
                                               const LmdbAtcRowsSink& sink);

// The same rows held in a list.
[[nodiscard]] Result<std::vector<LmdbAtcRow>> read_lmdb_atc_level1(
    const std::optional<std::filesystem::path>& path);

}  // namespace corvane

#pragma once
// The safe copy of one table: the header and every record, with each tested cell
// below the minimum replaced by the masked text.

#include <cstdint>
#include <filesystem>

#include "common/pipeline_error.h"
#include "disclosure_control/csv_text_table.h"
#include "disclosure_control/masking_plan.h"

namespace corvane {

// Writes the copy to `path` in the tables' CSV form (fields re-quoted where
// needed, line feeds, no byte-order mark) and returns the number of masked cells.
// Errors as write_export_file.
[[nodiscard]] Result<std::uint64_t> write_safe_copy(const CsvTextTable& table,
                                                    const MaskingPlan& plan, std::uint64_t min_cell,
                                                    const std::filesystem::path& path);

}  // namespace corvane

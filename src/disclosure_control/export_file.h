#pragma once
// The one way files of the safe export are written, so that every copy goes
// through the same creation, buffering and final flush.

#include <filesystem>
#include <functional>

#include "analytics/tables/csv_table_file.h"
#include "common/pipeline_error.h"

namespace corvane {

// Creates `path` (replacing an existing file or link whole), lets `fill` write
// the records and flushes the rest. Errors: Csv when the file cannot be created or
// a record cannot be written (also an error `fill` returns), Io when the final
// flush fails.
[[nodiscard]] Status write_export_file(const std::filesystem::path& path,
                                       const std::function<Status(CsvTableFile&)>& fill);

}  // namespace corvane

#pragma once
// The one way files of the safe export are written, so that every copy goes
// through the same creation, buffering and final flush.

#include <filesystem>
#include <functional>

#include "analytics/tables/csv_table_file.h"
#include "common/pipeline_error.h"

namespace corvane {

// Removes `path` when it is a symbolic link, so that the file written next takes
// its place instead of overwriting what the link points to (a link planted in the
// safe-export folder must not redirect a copy elsewhere). Csv when it cannot be
// removed.
[[nodiscard]] Status replace_link(const std::filesystem::path& path);

// Creates `path` (truncating an existing file, replacing a link), lets `fill` write
// the records and flushes the rest. Errors: Csv when the file cannot be created or
// a record cannot be written (also an error `fill` returns), Io when the final
// flush fails.
[[nodiscard]] Status write_export_file(const std::filesystem::path& path,
                                       const std::function<Status(CsvTableFile&)>& fill);

}  // namespace corvane

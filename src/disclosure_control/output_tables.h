#pragma once
// The CSV tables lying directly in the output folder.

#include <filesystem>
#include <string>
#include <vector>

#include "common/pipeline_error.h"

namespace corvane {

// The paths of the entries of `dir` (one level) that are regular files, not
// symbolic links, and whose name ends in ".csv" in any letter case after at least
// one other character ("a..csv" counts, ".csv" does not), sorted bytewise.
// Entries whose information cannot be read are skipped. Errors: Io when the
// folder cannot be opened or an entry cannot be read while listing.
[[nodiscard]] Result<std::vector<std::filesystem::path>> list_output_tables(
    const std::filesystem::path& dir);

// Whether a file name has the extension "csv" in any ASCII letter case.
bool has_csv_extension(std::string_view name);

// The last component of the path as text (invalid bytes as U+FFFD), or "unknown".
std::string file_name_or_unknown(const std::filesystem::path& path);

}  // namespace corvane

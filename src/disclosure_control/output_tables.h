#pragma once
// The CSV tables lying directly in the output folder, and how each is opened:
// both relative to the open folder, so that a folder put in its path's place
// meanwhile feeds no table in.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/open_folder.h"
#include "common/pipeline_error.h"
#include "platform/csv/csv_reader.h"

namespace corvane {

// A table as the listing saw it: the file is identified by device and inode, so
// that a file put in its place later is not taken for it.
struct ListedTable {
  std::filesystem::path path;  // the folder's path and the table's name
  dev_t device = 0;
  ino_t inode = 0;
};

// The entries of the open folder `dir` (one level) that are regular files, not
// symbolic links, and whose name ends in ".csv" in any letter case after at
// least one other character ("a..csv" counts, ".csv" does not), sorted
// bytewise. Entries whose information cannot be read are skipped. Errors: Io
// naming the folder when it cannot be listed.
[[nodiscard]] Result<std::vector<ListedTable>> list_output_tables(const OpenFolder& dir);

// A listed table opened for reading, or why it may not be read.
struct OpenedTable {
  std::optional<platform::CsvReader> reader;  // set when the table may be read
  std::string refusal;                        // otherwise: the reason, for the report
};

// Opens the table listed in `dir` without following a link in its place, and
// only when it is still a regular file and the same file the listing saw. Reading goes
// through blocks of `block_size` bytes. Errors: Csv when the file cannot be
// opened for another reason (it vanished, permissions).
[[nodiscard]] Result<OpenedTable> open_listed_table(const OpenFolder& dir, const ListedTable& table,
                                                    std::size_t block_size);

// Whether a file name has the extension "csv" in any ASCII letter case.
bool has_csv_extension(std::string_view name);

// The last component of the path as the report shows it, or "unknown": its
// UTF-8 text as it is but for each backslash doubled, and each byte that forms
// no character as \x and two hex digits, so that two names never show alike.
std::string shown_file_name(const std::filesystem::path& path);

}  // namespace corvane

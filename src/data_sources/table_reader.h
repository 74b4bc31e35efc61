#pragma once
// Small tables given as CSV with a header row or as a JSON array of objects
// (the censoring inputs), read into one text row per record.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/pipeline_error.h"
#include "platform/csv/csv_reader.h"

namespace corvane {

// One record of a table: column name -> cell text. Rows are only looked up by
// name; the names are kept sorted, so walking a row is in byte order of the names.
// The rows of one table share their list of names, and a row keeps its values
// in one allocation, so a million rows stay cheap.
class TextRow {
 public:
  using Keys = std::vector<std::string>;  // sorted, no repeats

  TextRow() = default;
  // A row over `keys` with values[i] belonging to keys[i].
  TextRow(std::shared_ptr<const Keys> keys, std::span<const std::string_view> values);
  // A row from name/value pairs in any order; of two equal names the later counts.
  static TextRow from_cells(std::vector<std::pair<std::string, std::string>> cells);

  TextRow(const TextRow& other);
  TextRow& operator=(const TextRow& other);
  TextRow(TextRow&&) noexcept = default;
  TextRow& operator=(TextRow&&) noexcept = default;
  ~TextRow() = default;

  // The cell of `column` (compared byte for byte), or none when the row has no such column.
  std::optional<std::string_view> find(std::string_view column) const;
  std::size_t size() const { return keys_ ? keys_->size() : 0; }
  bool empty() const { return size() == 0; }
  std::string_view key(std::size_t i) const { return (*keys_)[i]; }
  std::string_view value(std::size_t i) const;

 private:
  std::size_t value_end(std::size_t i) const;

  std::shared_ptr<const Keys> keys_;
  // size() end offsets (std::size_t each), then the value bytes back to back.
  std::unique_ptr<char[]> values_;
};

// Reads a table: the CSV file when a CSV path is given and the file exists
// (even when reading it fails), else the JSON file when a JSON path is given and
// it exists, else no rows.
// CSV: the first record is the header; each later record gives one row keyed by
// the header texts as they stand (of two equal header texts the later column
// counts). JSON: the whole file is one value; when it is an array, each object
// element gives one row (other elements are skipped) with strings as their
// content, null as "", true/false, numbers as their JSON text and arrays and
// objects as compact JSON; of two equal member names the later counts; any other
// value gives no rows. Nesting deeper than 128 levels is refused, and so is a
// NUL byte anywhere in the file.
// Errors: Csv for CSV files (opening included), Io for opening or reading a JSON
// file, Json for JSON syntax errors and NUL bytes with their line and column.
[[nodiscard]] Result<std::vector<TextRow>> read_table_csv_or_json(
    const std::optional<std::filesystem::path>& csv_path,
    const std::optional<std::filesystem::path>& json_path);

// What a read found besides the rows, so that a caller can say why a table it
// needs gives it nothing.
struct TableShape {
  std::filesystem::path file;        // the file read; empty when neither exists
  std::vector<std::string> columns;  // CSV: the header texts in order; JSON: the
                                     // member names of the object elements, sorted
  bool empty = false;                // CSV: no record at all, not even a header
                                     // (no bytes, or line breaks only)
  std::string not_an_array;          // JSON whose value is no array: "a number",
                                     // "null", "an object", ...; empty otherwise
  std::uint64_t elements = 0;        // JSON array: its elements
  std::uint64_t non_objects = 0;     // JSON array: elements that are no objects
};

struct TextTable {
  std::vector<TextRow> rows;
  TableShape shape;
};

// read_table_csv_or_json with the shape of what was read.
[[nodiscard]] Result<TextTable> read_text_table(
    const std::optional<std::filesystem::path>& csv_path,
    const std::optional<std::filesystem::path>& json_path);

}  // namespace corvane

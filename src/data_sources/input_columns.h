#pragma once
// The one list of the program's inputs and, per input, the columns its reader
// reads: the storage each column must have, whether the column and its cells are
// needed, and what happens otherwise. The WARN lines of the readers are drawn
// from it, and the README's reference of the inputs is rendered from it (a test
// keeps the two the same), so what the users are told cannot drift from what the
// readers do.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/arrow_ipc/arrow_schema.h"

namespace corvane {

// How a column must be stored for its reader to take its values.
enum class ColumnType : std::uint8_t {
  // Arrow IPC files, by storage: a Date32 column is stored as Int32, a Timestamp as Int64.
  kUtf8,     // UTF-8 text with 32-bit offsets
  kInt32,    // Int32 (Date32 too)
  kDate,     // days since 1970-01-01: Date32 (Int32 too)
  kUInt32,   // UInt32
  kInt64,    // Int64 (Timestamp too)
  kNumeric,  // Float64, Int32, Int64 or UInt32
  kFlag,     // Bool; an Int32 or Int64 cell is true when not 0
  // CSV or JSON tables: every cell is a text
  kText,        // any text; blank counts as none
  kYearText,    // a whole number: optional sign and digits
  kNumberText,  // a decimal number
  kDateText,    // a date "YYYY-MM-DD"
};

// What a null or unreadable cell gives (and every cell, when the whole column
// is absent or stored in a type its reader does not take).
enum class CellFallback : std::uint8_t {
  kRowSkipped,  // the row is not used
  kMissing,     // the value counts as missing
  kZero,        // the value counts as 0
  kFalse,       // the flag counts as false
};

// What a file without the column gives.
enum class AbsentColumn : std::uint8_t {
  kRunEnds,     // the run ends with an error
  kFileUnused,  // the file is not used (a WARN line says so)
  kCellsFall,   // every row takes the cell fallback (a WARN line says so)
};

struct InputColumn {
  std::string_view name;
  ColumnType type;
  AbsentColumn absent;
  CellFallback fallback;
};

struct InputFile {
  std::string_view name;  // the file name; for a CSV-or-JSON table its stem
  bool text_table;        // a CSV file or, without one, a JSON file of that stem
  bool required;          // a run without it ends
  std::string_view note;  // what the columns' table does not say; may be empty
  std::span<const InputColumn> columns;
};

// All inputs, in the order the program reads them.
std::span<const InputFile> input_files_read();

// The entry of the input of that name (or stem); every name of input_files.h has one.
const InputFile& input_file(std::string_view name);

// The position of the column in the input's entry; the column must be listed.
std::size_t input_column_index(const InputFile& input, std::string_view column);

// Whether a column stored as `storage` gives values to a reader of `type`.
bool column_accepts(ColumnType type, platform::ArrowStorage storage);

// The storage to write a column of `type` in, e.g. "Int32".
std::string_view type_to_write(ColumnType type);

// The storages a reader of `type` takes, e.g. "Date32 or Int32".
std::string_view types_accepted(ColumnType type);

// The README's reference of the inputs: one Markdown table per input.
std::string input_reference_markdown();

}  // namespace corvane

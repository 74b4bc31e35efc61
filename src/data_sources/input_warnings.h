#pragma once
// WARN lines for inputs that are present but cannot be used, whole or in part.
// A run goes on without what they would have given; these lines make sure that
// nobody mistakes that silence for an input that had nothing to say. Each line
// starts with the input's file name and is written once per input and column.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "data_sources/input_columns.h"
#include "data_sources/table_reader.h"
#include "platform/arrow_ipc/arrow_schema.h"

namespace corvane {

// "{file}: no column {column} (columns: {a}, {b}); the file is not used", or
// "(no columns)" for a file without any.
// `column` may name alternatives, e.g. "last_emigration or last_event_date".
void warn_missing_column(std::string_view file, std::string_view column,
                         std::span<const std::string> columns);

// How many values of one column were read and how many of them, not blank,
// could not be read.
struct ValueTally {
  std::uint64_t values = 0;
  std::uint64_t unusable = 0;
};

// "{file}: {unusable} of {values} values of {column} are not {what}; {consequence}",
// e.g. what "dates", consequence "they count as missing". Nothing when all were usable.
void warn_unusable_values(std::string_view file, std::string_view column, const ValueTally& tally,
                          std::string_view what, std::string_view consequence);

// The rows of a CSV-or-JSON table when it has every column of `required` (each
// entry a column, or alternatives joined by " or ", of which one is enough);
// otherwise none, with the WARN line that says why. A JSON file whose value is
// no array, the elements of an array that are no objects, and an empty CSV file
// (as lacking the first of `required`) are reported too.
std::vector<TextRow> usable_rows(TextTable table, std::span<const std::string_view> required);

// The rows of one input for its column WARN lines: how many there were and,
// by position in the input's list of columns, how many were skipped because
// that column's cell was null (or blank, in a text table).
struct InputRowTally {
  std::uint64_t rows = 0;
  std::vector<std::uint64_t> skipped;

  void skip(std::size_t column, std::uint64_t count = 1) {
    if (skipped.size() <= column) skipped.resize(column + 1);
    skipped[column] += count;
  }
  InputRowTally& operator+=(const InputRowTally& other);
};

// The WARN lines of an input's listed columns, in list order, each once:
//   "{file}: no column {column} (columns: {a}, {b}); the file is not used" for a
//     column without which the file is not used (then no more lines), or
//     "...; {column} counts as {missing|0|false} in all {n} rows" for one the
//     reader goes on without;
//   "{file}: column {column} is {found}, not {accepted} (write {type}); ..."
//     for an Arrow column stored in a type its reader does not take, ending
//     "none of its {n} rows is used" when the rows need it (then no more lines);
//   "{file}: {k} of {n} rows have no {column}; they are not used" for rows
//     skipped because of that column.
// Nothing for a file without rows; nothing for a missing column that ends the run.
void warn_arrow_columns(std::string_view file, const InputFile& input,
                        const platform::ArrowSchema& schema, const InputRowTally& tally);

// The same for a CSV-or-JSON table whose header names `columns`, matched to
// the listed names exactly or, with `ignore_case`, in any ASCII letter case.
void warn_table_columns(std::string_view file, const InputFile& input,
                        std::span<const std::string> columns, const InputRowTally& tally,
                        bool ignore_case = false);

}  // namespace corvane

#pragma once
// WARN lines for inputs that are present but cannot be used, whole or in part.
// A run goes on without what they would have given; these lines make sure that
// nobody mistakes that silence for an input that had nothing to say. Each line
// starts with the input's file name and is written once per input and column.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "data_sources/table_reader.h"

namespace corvane {

// "{file}: no column {column} (columns: {a}, {b}); the file is not used".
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
// no array, and the elements of an array that are no objects, are reported too.
std::vector<TextRow> usable_rows(TextTable table, std::span<const std::string_view> required);

}  // namespace corvane

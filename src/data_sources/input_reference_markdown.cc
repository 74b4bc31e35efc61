// The README's reference of the inputs, rendered from the one list of them.
#include <fmt/format.h>

#include <string>

#include "data_sources/input_columns.h"

namespace corvane {
namespace {

// Wording for the "stored as" cell of the README tables: the storage to write, then in parentheses
// the other storages that column_accepts also takes for that type.
std::string_view stored_as(ColumnType type) {
  switch (type) {
    case ColumnType::kUtf8:
      return "Utf8";
    case ColumnType::kInt32:
      return "Int32 (Date32 passes)";
    case ColumnType::kDate:
      return "Date32 (Int32 days pass)";
    case ColumnType::kUInt32:
      return "UInt32";
    case ColumnType::kInt64:
      return "Int64 (Timestamp passes)";
    case ColumnType::kNumeric:
      return "Float64 (Int32, Int64, UInt32 pass)";
    case ColumnType::kFlag:
      return "Bool (Int32, Int64 pass: not 0 is true)";
    case ColumnType::kText:
      return "text";
    case ColumnType::kYearText:
      return "whole number";
    case ColumnType::kNumberText:
      return "number";
    case ColumnType::kDateText:
      return "date YYYY-MM-DD";
  }
  return "";
}

// Wording for the "without the column" cell, one phrase per AbsentColumn value.
std::string_view without_column(AbsentColumn absent) {
  switch (absent) {
    case AbsentColumn::kRunEnds:
      return "the run ends";
    case AbsentColumn::kFileUnused:
      return "file not used, WARN";
    case AbsentColumn::kCellsFall:
      return "as all null, WARN";
  }
  return "";
}

// Wording for a null or unreadable cell; only a skipped row is said to be counted in a WARN line.
std::string_view cell_fallback(CellFallback fallback) {
  switch (fallback) {
    case CellFallback::kRowSkipped:
      return "row skipped, WARN with the count";
    case CellFallback::kMissing:
      return "missing";
    case CellFallback::kZero:
      return "0";
    case CellFallback::kFalse:
      return "false";
  }
  return "";
}

}  // namespace

// Builds one Markdown section per input, in read order: a heading with the file name and
// "required" or "optional", the note when it is not empty, then one table row per listed column,
// in list order.
std::string input_reference_markdown() {
  std::string text =
      "Storage types are Arrow's: Utf8 is text with 32-bit offsets (LargeUtf8, Utf8View and "
      "dictionary-encoded text are not read). A column stored in a type that its row does not "
      "name counts as all null, with a WARN line that names the type found and the type to "
      "write. Columns not listed are ignored; names are exact and case-sensitive except in "
      "`primary_care_usage.csv`.\n";
  for (const InputFile& input : input_files_read()) {
    // A text table is named by its stem with both extensions; for example, dod_deaths gives
    // `dod_deaths.csv` or `dod_deaths.json`.
    const std::string name = input.text_table ? fmt::format("`{0}.csv` or `{0}.json`", input.name)
                                              : fmt::format("`{}`", input.name);
    // A level-four heading with blank lines around it, so that Markdown keeps the heading, the
    // note and the table apart.
    text += fmt::format("\n#### {} ({})\n\n", name, input.required ? "required" : "optional");
    if (!input.note.empty()) text += fmt::format("{}\n\n", input.note);
    text +=
        "| column | stored as | without the column | a null or unreadable cell |\n"
        "|---|---|---|---|\n";
    for (const InputColumn& column : input.columns) {
      text += fmt::format("| `{}` | {} | {} | {} |\n", column.name, stored_as(column.type),
                          without_column(column.absent), cell_fallback(column.fallback));
    }
  }
  return text;
}

}  // namespace corvane

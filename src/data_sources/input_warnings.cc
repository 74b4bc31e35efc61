#include "data_sources/input_warnings.h"

#include <fmt/format.h>

#include <algorithm>

#include "common/logging.h"
#include "common/number_text.h"
#include "common/path_text.h"
#include "platform/text/ascii_case.h"
#include "platform/text/shown_text.h"

namespace corvane {
namespace {

// Names listed at most in a WARN line; a file has this many columns only when
// its names come from somewhere else than a header (JSON member names, say).
constexpr std::size_t kListedColumns = 100;

// The columns a file has, for a WARN line that says which it lacks:
// "(columns: a, b)". A header can hold anything, a record of data or a cell of
// any length, so each name is shown as one short line that no other name would
// give, escaped so that the list reads one way, and the list is cut. A file
// without columns gets "(no columns)", which no list of names gives: a list
// always starts "columns: ", and "(columns: none)" is a column named none.
std::string column_list(std::span<const std::string> columns) {
  if (columns.empty()) return "(no columns)";
  std::string text = "(columns: ";
  const std::size_t listed = std::min(columns.size(), kListedColumns);
  for (std::size_t i = 0; i < listed; ++i) {
    if (i > 0) text += ", ";
    text += platform::shown_listed_name(columns[i]);
  }
  if (listed < columns.size()) {
    text += fmt::format(" and {} more",
                        format_count_with_thousands_separators(columns.size() - listed));
  }
  return text + ')';
}

// True when `columns` holds `wanted` or one of its " or " alternatives.
bool has_column(std::span<const std::string> columns, std::string_view wanted) {
  constexpr std::string_view kOr = " or ";
  while (true) {
    const std::size_t split = wanted.find(kOr);
    const std::string_view name = wanted.substr(0, split);
    if (std::ranges::find(columns, name) != columns.end()) return true;
    if (split == std::string_view::npos) return false;
    wanted.remove_prefix(split + kOr.size());
  }
}

std::string_view counts_as(CellFallback fallback) {
  switch (fallback) {
    case CellFallback::kZero:
      return "0";
    case CellFallback::kFalse:
      return "false";
    default:
      return "missing";
  }
}

// What a column that gives no value in any row costs: every row, or every value.
std::string all_rows_lost(const InputColumn& column, std::uint64_t rows) {
  const std::string count = format_count_with_thousands_separators(rows);
  if (column.fallback == CellFallback::kRowSkipped) {
    return fmt::format("none of its {} rows is used", count);
  }
  return fmt::format("{} counts as {} in all {} rows", column.name, counts_as(column.fallback),
                     count);
}

// Where a listed column stands in the file: absent, or present and stored as
// `storage` (text tables: always readable).
struct ColumnFound {
  bool present = false;
  std::string_view type;
  bool readable = true;
};

// The WARN lines of warn_arrow_columns and warn_table_columns; `find` says how a
// listed column stands.
template <typename Find>
void warn_columns(std::string_view file, const InputFile& input,
                  std::span<const std::string> columns, const InputRowTally& tally,
                  const Find& find) {
  if (tally.rows == 0) return;
  for (std::size_t i = 0; i < input.columns.size(); ++i) {
    const InputColumn& column = input.columns[i];
    const ColumnFound found = find(column);
    if (!found.present) {
      if (column.absent == AbsentColumn::kRunEnds) continue;  // the reader has failed
      if (column.absent == AbsentColumn::kFileUnused) {
        warn_missing_column(file, column.name, columns);
        return;
      }
      log_warn("{}: no column {} {}; {}", file, column.name, column_list(columns),
               all_rows_lost(column, tally.rows));
      continue;
    }
    if (!found.readable) {
      log_warn("{}: column {} is {}, not {} (write {}); {}", file, column.name, found.type,
               types_accepted(column.type), type_to_write(column.type),
               all_rows_lost(column, tally.rows));
      if (column.fallback == CellFallback::kRowSkipped) return;
      continue;
    }
    const std::uint64_t skipped = i < tally.skipped.size() ? tally.skipped[i] : 0;
    if (skipped > 0) {
      log_warn("{}: {} of {} rows have no {}; they are not used", file,
               format_count_with_thousands_separators(skipped),
               format_count_with_thousands_separators(tally.rows), column.name);
    }
  }
}

}  // namespace

InputRowTally& InputRowTally::operator+=(const InputRowTally& other) {
  rows += other.rows;
  for (std::size_t i = 0; i < other.skipped.size(); ++i) {
    if (other.skipped[i] > 0) skip(i, other.skipped[i]);
  }
  return *this;
}

void warn_arrow_columns(std::string_view file, const InputFile& input,
                        const platform::ArrowSchema& schema, const InputRowTally& tally) {
  std::vector<std::string> columns;
  for (const auto& field : schema.fields) columns.push_back(field.name);
  warn_columns(file, input, columns, tally, [&](const InputColumn& column) {
    // Of two fields of one name the first counts, as with find_column.
    const auto field = std::ranges::find(schema.fields, column.name, &platform::ArrowField::name);
    if (field == schema.fields.end()) return ColumnFound{};
    return ColumnFound{true, field->type, column_accepts(column.type, field->storage)};
  });
}

void warn_table_columns(std::string_view file, const InputFile& input,
                        std::span<const std::string> columns, const InputRowTally& tally,
                        bool ignore_case) {
  warn_columns(file, input, columns, tally, [&](const InputColumn& column) {
    const bool present = std::ranges::any_of(columns, [&](const std::string& name) {
      return ignore_case ? platform::equals_ignoring_ascii_case(name, column.name)
                         : name == column.name;
    });
    return ColumnFound{present, {}, true};
  });
}

void warn_missing_column(std::string_view file, std::string_view column,
                         std::span<const std::string> columns) {
  log_warn("{}: no column {} {}; the file is not used", file, column, column_list(columns));
}

void warn_unusable_values(std::string_view file, std::string_view column, const ValueTally& tally,
                          std::string_view what, std::string_view consequence) {
  if (tally.unusable == 0) return;
  log_warn("{}: {} of {} values of {} are not {}; {}", file,
           format_count_with_thousands_separators(tally.unusable),
           format_count_with_thousands_separators(tally.values), column, what, consequence);
}

std::vector<TextRow> usable_rows(TextTable table, std::span<const std::string_view> required) {
  const TableShape& shape = table.shape;
  if (shape.file.empty()) return {};
  const std::string file = path_text(shape.file.filename());
  if (!shape.not_an_array.empty()) {
    log_warn("{}: the file holds {}, not an array of objects; the file is not used", file,
             shape.not_an_array);
    return {};
  }
  if (shape.non_objects > 0) {
    log_warn("{}: {} of {} elements are not objects; they are not used", file,
             format_count_with_thousands_separators(shape.non_objects),
             format_count_with_thousands_separators(shape.elements));
  }
  // An empty CSV file has no header, so it lacks every column; said, since a
  // file left empty by mistake would otherwise go unnoticed.
  if (shape.empty && !required.empty()) {
    log_warn("{}: no column {} (the file is empty); the file is not used", file, required.front());
    return {};
  }
  // A table without rows loses nothing, whatever its columns.
  if (table.rows.empty()) return {};
  for (const std::string_view column : required) {
    if (!has_column(shape.columns, column)) {
      warn_missing_column(file, column, shape.columns);
      return {};
    }
  }
  return std::move(table.rows);
}

}  // namespace corvane

#include "data_sources/input_warnings.h"

#include <algorithm>

#include "common/logging.h"
#include "common/number_text.h"
#include "common/path_text.h"

namespace corvane {
namespace {

std::string joined(std::span<const std::string> columns) {
  if (columns.empty()) return "none";
  std::string text;
  for (const std::string& column : columns) {
    if (!text.empty()) text += ", ";
    text += column;
  }
  return text;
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

}  // namespace

void warn_missing_column(std::string_view file, std::string_view column,
                         std::span<const std::string> columns) {
  log_warn("{}: no column {} (columns: {}); the file is not used", file, column, joined(columns));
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

#pragma once
// Which cells of a table get the small-count test: every cell of a count-like
// column, and in a long-format table (a "metric" and a "value" column) the value
// of each record whose metric names a count.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "disclosure_control/csv_text_table.h"

namespace corvane {

class MaskingPlan {
 public:
  explicit MaskingPlan(const std::vector<std::string>& header);

  // Whether the cell of `record` in `column` is tested against the minimum.
  bool tests_cell(const CsvTextTable& table, std::size_t record, std::size_t column) const {
    if (count_like_[column]) return true;
    return column == value_column_ && metric_names_count(table, record);
  }

 private:
  bool metric_names_count(const CsvTextTable& table, std::size_t record) const;

  std::vector<bool> count_like_;  // one per header
  // The first "metric" and "value" columns (case and padding ignored) when the
  // table has both; otherwise value_column_ is past every column.
  std::size_t metric_column_ = 0;
  std::size_t value_column_ = static_cast<std::size_t>(-1);
};

}  // namespace corvane

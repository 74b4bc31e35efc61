#pragma once
// Which cells of a table get the small-count test: every cell of a count-like
// column, and in a long-format table (a "metric" or "measure" column and a
// "value" column) the values of each record whose metric names a count.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class MaskingPlan {
 public:
  explicit MaskingPlan(const std::vector<std::string>& header);

  // Whether one of the record's metric columns holds a count-like name, so that
  // its value columns are tested.
  bool metric_names_count(std::span<const std::string_view> record) const;

  // Whether the cell in `column` is tested, given metric_names_count of its record.
  bool tests_cell(std::size_t column, bool metric_names_count) const {
    return count_like_[column] || (metric_names_count && value_[column]);
  }

 private:
  std::vector<bool> count_like_;  // one per header
  // Headers "value", and "metric" or "measure", in any case and padding. Every
  // one of them takes part: a second metric column must not hide a count.
  std::vector<bool> value_;
  std::vector<std::size_t> metric_columns_;
};

}  // namespace corvane

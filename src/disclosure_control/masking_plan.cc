#include "disclosure_control/masking_plan.h"

#include <algorithm>
#include <string_view>

#include "disclosure_control/count_like_column.h"
#include "platform/text/white_space.h"

namespace corvane {
namespace {

// The first header that is `name` once trimmed and with ASCII letters lower-cased.
std::optional<std::size_t> find_column(const std::vector<std::string>& header,
                                       std::string_view name) {
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string_view text = platform::trim_white_space(header[i]);
    const bool same = std::ranges::equal(text, name, [](char a, char b) {
      return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
    if (same) return i;
  }
  return std::nullopt;
}

}  // namespace

MaskingPlan::MaskingPlan(const std::vector<std::string>& header)
    : count_like_(header.size(), false) {
  for (const std::size_t column : count_like_columns(header)) count_like_[column] = true;
  const auto metric = find_column(header, "metric");
  const auto value = find_column(header, "value");
  if (metric && value) {
    metric_column_ = *metric;
    value_column_ = *value;
  }
}

bool MaskingPlan::metric_names_count(const CsvTextTable& table, std::size_t record) const {
  return is_count_like_name(table.field(record, metric_column_));
}

}  // namespace corvane

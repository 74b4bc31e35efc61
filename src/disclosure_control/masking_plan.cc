/*
 * Builds per-column flags once from the header: count-like columns, "value" columns, and the
 * positions of every "metric" or "measure" column. For each record, metric_names_count is asked
 * once, and its answer is then passed to tests_cell for every cell of that record.
 */
#include "disclosure_control/masking_plan.h"

#include <algorithm>

#include "disclosure_control/count_like_column.h"
#include "platform/text/ascii_case.h"
#include "platform/text/white_space.h"

namespace corvane {
namespace {

// Whether the header, trimmed and with ASCII letters lower-cased, is `name`.
bool header_is(std::string_view header, std::string_view name) {
  return platform::equals_ignoring_ascii_case(platform::trim_white_space(header), name);
}

}  // namespace

MaskingPlan::MaskingPlan(const std::vector<std::string>& header)
    : count_like_(header.size(), false), value_(header.size(), false) {
  for (const std::size_t column : count_like_columns(header)) count_like_[column] = true;
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header_is(header[i], "metric") || header_is(header[i], "measure")) {
      metric_columns_.push_back(i);
    }
    value_[i] = header_is(header[i], "value");
  }
}

// The record is indexed at each metric column without a bounds check, so it must hold at least as
// many fields as the header reaching its last metric column.
bool MaskingPlan::metric_names_count(std::span<const std::string_view> record) const {
  return std::ranges::any_of(
      metric_columns_, [&](std::size_t column) { return is_count_like_name(record[column]); });
}

}  // namespace corvane

#include "disclosure_control/mask_cell.h"

#include <fmt/format.h>

#include <charconv>
#include <limits>
#include <optional>
#include <system_error>

#include "platform/text/ascii_case.h"
#include "platform/text/white_space.h"

namespace corvane {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` (no sign) is digits with an optional "." and fraction, not both
// sides empty, then an optional exponent with its own optional sign.
bool is_decimal_syntax(std::string_view text) {
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t exponent_start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == exponent_start) return false;
  }
  return i == text.size();
}

// The number the text stands for; none when it is not one. A value out of the
// double range rounds to infinity or zero (neither is ever masked).
std::optional<double> parse_number(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (platform::equals_ignoring_ascii_case(text, "inf") ||
      platform::equals_ignoring_ascii_case(text, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (platform::equals_ignoring_ascii_case(text, "nan"))
    return std::numeric_limits<double>::quiet_NaN();
  if (!is_decimal_syntax(text)) return std::nullopt;

  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) {
    // A negative exponent is the usual way to underflow; anything else overflowed.
    const std::size_t e = text.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace

bool cell_needs_masking(std::string_view cell, std::uint64_t min_cell) {
  const std::string_view trimmed = platform::trim_white_space(cell);
  if (trimmed.empty()) return false;
  const std::optional<double> value = parse_number(trimmed);
  if (!value) return false;
  // NaN fails both comparisons and is never masked.
  return *value > 0 && static_cast<double>(min_cell) > *value;
}

std::string masked_cell_text(std::uint64_t min_cell) { return fmt::format("<{}", min_cell); }

}  // namespace corvane

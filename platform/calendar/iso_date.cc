/*
 * Parses year-month-day text by taking digits and dashes from the front of a string_view in turn.
 * The numbers are only checked for range by date_from_civil at the end.
 */
#include "platform/calendar/iso_date.h"

#include <cstdint>

#include "platform/text/white_space.h"

namespace platform {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Beyond every supported year, positive or negative.
constexpr std::int64_t kYearCeiling = 10'000'000;

// Reads between `min_digits` and `max_digits` ASCII digits from the front of
// `text`. The value saturates at kYearCeiling, so long digit runs cannot overflow.
std::optional<std::int64_t> take_number(std::string_view& text, std::size_t min_digits,
                                        std::size_t max_digits) {
  std::size_t count = 0;
  std::int64_t value = 0;
  while (count < text.size() && count < max_digits && is_digit(text[count])) {
    value = value * 10 + (text[count] - '0');
    // For example, "+99999999999-1-1" saturates at ten million, and date_from_civil then rejects
    // that year.
    if (value > kYearCeiling) value = kYearCeiling;
    ++count;
  }
  if (count < min_digits) return std::nullopt;
  text.remove_prefix(count);
  return value;
}

bool take_char(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

std::optional<Date> parse_iso_date(std::string_view text) {
  text = trim_white_space(text);
  if (text.empty()) return std::nullopt;

  std::int64_t sign = 1;
  bool signed_year = false;
  if (text.front() == '+' || text.front() == '-') {
    sign = text.front() == '-' ? -1 : 1;
    signed_year = true;
    text.remove_prefix(1);
  }
  // Without a sign the year takes at most four digits: "12019-1-1" reads 1201, then finds '9'
  // where a dash must be and fails.
  const auto year = take_number(text, 1, signed_year ? text.size() : 4);
  if (!year || !take_char(text, '-')) return std::nullopt;

  text = trim_white_space_start(text);
  const auto month = take_number(text, 1, 2);
  if (!month || !take_char(text, '-')) return std::nullopt;

  text = trim_white_space_start(text);
  const auto day = take_number(text, 1, 2);
  // Trailing white space is already trimmed at the start, so anything left after the day means the
  // text is rejected.
  if (!day || !text.empty()) return std::nullopt;

  // The sign applies after parsing, so "-0044" gives year -44 and "-0" gives year 0.
  return date_from_civil(sign * *year, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
}

}  // namespace platform

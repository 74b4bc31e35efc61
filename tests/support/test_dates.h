/*
 * Builds dates for the analytics tests, either from year, month and day or from fixed "YYYY-MM-DD"
 * text, both through platform::date_from_civil.
 */
#pragma once
// Date helpers of the analytics tests.

#include <charconv>
#include <optional>
#include <string_view>

#include "platform/calendar/date.h"

namespace corvane::testing {

// The caller must pass a real calendar date: the optional from date_from_civil is dereferenced
// without a check.
inline platform::Date civil(std::int64_t year, unsigned month, unsigned day) {
  return *platform::date_from_civil(year, month, day);
}

// A strict "YYYY-MM-DD" parser standing in for the input readers' date parser.
inline std::optional<platform::Date> parse_test_date(std::string_view text) {
  // Exactly 10 characters with dashes at 4 and 7, as in "2016-03-01".
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto number = [&](std::size_t at, std::size_t length) -> std::optional<unsigned> {
    unsigned value = 0;
    const char* end = text.data() + at + length;
    const auto [stop, error] = std::from_chars(text.data() + at, end, value);
    // The field must be digits only and fully consumed: "20a6", " 201" or "+016" give no date.
    if (error != std::errc{} || stop != end) return std::nullopt;
    return value;
  };
  const auto year = number(0, 4);
  const auto month = number(5, 2);
  const auto day = number(8, 2);
  if (!year || !month || !day) return std::nullopt;
  // Whether the numbers form a real date is left to date_from_civil, and its empty result passes
  // through.
  return platform::date_from_civil(*year, *month, *day);
}

}  // namespace corvane::testing

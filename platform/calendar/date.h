/*
 * Converts between civil dates and day numbers with integer-only era arithmetic. The whole range
 * of years is checked only in date_from_days and date_from_civil. Every function is constexpr, so
 * the bounds and the static_asserts are computed when compiling.
 */
#pragma once
// Calendar dates of the proleptic Gregorian calendar as day numbers counted from
// 1970-01-01. The supported years (-262143 to 262142) exceed std::chrono::year's.

#include <compare>
#include <cstdint>
#include <optional>

namespace platform {

inline constexpr std::int64_t kMinYear = -262143;
inline constexpr std::int64_t kMaxYear = 262142;

struct CivilDate {
  std::int64_t year = 1970;
  unsigned month = 1;  // 1..12
  unsigned day = 1;    // 1..31
  auto operator<=>(const CivilDate&) const = default;
};

struct Date {
  std::int64_t days = 0;  // days since 1970-01-01, negative before it
  auto operator<=>(const Date&) const = default;
};

constexpr bool is_leap_year(std::int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr unsigned days_in_month(std::int64_t year, unsigned month) {
  constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be 1..12 because it indexes kDays; date_from_civil checks that before calling.
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

constexpr std::int64_t days_in_year(std::int64_t year) { return is_leap_year(year) ? 366 : 365; }

// Day number of a civil date; the date must exist (month 1..12, day in month).
constexpr std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, so January and February belong to the previous year and a leap
  // day falls last.
  year -= month <= 2 ? 1 : 0;
  // Subtracting 399 makes the division round down for negative years: year -1 gives era -1, not 0.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t month_index = month > 2 ? month - 3 : month + 9;
  // month_index 0 is March. For example, January gives index 10 and (153*10+2)/5 = 306, the days
  // from March 1 to January 1.
  const std::int64_t day_of_year = (153 * month_index + 2) / 5 + day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // An era of 400 years holds 146097 days. For 2020-01-01: year 2019, era 5, year_of_era 19,
  // day_of_year 306, day_of_era 7245, then 730485 + 7245 - 719468 = 18262.
  return era * 146097 + day_of_era - 719468;
}

constexpr CivilDate civil_from_days(std::int64_t days) {
  days += 719468;
  // Subtracting 146096 rounds down for negative day counts. For -1: days becomes 719467, era 4 and
  // day_of_era 135079.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t month_index = (5 * day_of_year + 2) / 153;
  const auto day = static_cast<unsigned>(day_of_year - (153 * month_index + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(month_index < 10 ? month_index + 3 : month_index - 9);
  return CivilDate{year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

inline constexpr std::int64_t kMinDays = days_from_civil(kMinYear, 1, 1);
inline constexpr std::int64_t kMaxDays = days_from_civil(kMaxYear, 12, 31);

// The date `days` after 1970-01-01, or none outside the supported years.
constexpr std::optional<Date> date_from_days(std::int64_t days) {
  if (days < kMinDays || days > kMaxDays) return std::nullopt;
  return Date{days};
}

// The date of a civil triple, or none when it does not exist or lies outside the years.
constexpr std::optional<Date> date_from_civil(std::int64_t year, unsigned month, unsigned day) {
  // The short-circuit checks month before days_in_month uses it as an index.
  if (year < kMinYear || year > kMaxYear || month < 1 || month > 12 || day < 1 ||
      day > days_in_month(year, month)) {
    return std::nullopt;
  }
  return Date{days_from_civil(year, month, day)};
}

constexpr CivilDate to_civil(Date date) { return civil_from_days(date.days); }
constexpr std::int64_t year_of(Date date) { return civil_from_days(date.days).year; }
constexpr Date first_day_of_year(std::int64_t year) { return Date{days_from_civil(year, 1, 1)}; }
constexpr Date last_day_of_year(std::int64_t year) { return Date{days_from_civil(year, 12, 31)}; }

static_assert(days_from_civil(1970, 1, 1) == 0);
static_assert(days_from_civil(2020, 1, 1) == 18262);
static_assert(civil_from_days(-1) == CivilDate{1969, 12, 31});

}  // namespace platform

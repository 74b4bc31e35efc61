#pragma once
// Day numbers as the matching rules count them: days from 1 January of year 1 of
// the proleptic Gregorian calendar, that day being 1, held in 32 bits.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "platform/calendar/date.h"

namespace pairloom {

// Day number of 1970-01-01, the facility's day 0.
inline constexpr std::int64_t kDayNumberOfEpoch = 719163;

// Every date of the calendar facility fits; anything beyond saturates at the 32-bit limits.
constexpr std::int32_t day_number(platform::Date date) {
  const std::int64_t number =
      std::clamp<std::int64_t>(date.days,
                               std::numeric_limits<std::int32_t>::min() - kDayNumberOfEpoch,
                               std::numeric_limits<std::int32_t>::max() - kDayNumberOfEpoch) +
      kDayNumberOfEpoch;
  return static_cast<std::int32_t>(number);
}

// `date` plus `months` calendar months, keeping the day of the month clamped to
// the last day of the resulting month; none when the result lies outside the calendar.
std::optional<platform::Date> add_months(platform::Date date, std::int64_t months);

static_assert(day_number(platform::Date{0}) == 719163);
static_assert(day_number(platform::Date{platform::days_from_civil(1, 1, 1)}) == 1);

}  // namespace pairloom

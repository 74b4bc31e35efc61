/*
 * Finds attributes by name and adds calendar months to dates, the latter built on the platform
 * calendar's civil-date conversions.
 */
#include "pairloom/subject.h"

#include <algorithm>

#include "pairloom/day_number.h"

namespace pairloom {

std::optional<std::string_view> find_attribute(std::span<const Attribute> attributes,
                                               std::string_view name) {
  for (const Attribute& attribute : attributes) {
    // Returns at the first match, which is why the first entry wins when a name appears twice.
    if (attribute.name == name) return attribute.value;
  }
  return std::nullopt;
}

std::optional<platform::Date> add_months(platform::Date date, std::int64_t months) {
  // Far beyond the calendar's span either way; keeps the month arithmetic from overflowing.
  constexpr std::int64_t kMonthLimit = (platform::kMaxYear - platform::kMinYear + 1) * 12;
  // Rejects a date the calendar cannot represent before converting it to a civil date.
  if (!platform::date_from_days(date.days) || months > kMonthLimit || months < -kMonthLimit) {
    return std::nullopt;
  }
  const platform::CivilDate civil = platform::to_civil(date);
  const std::int64_t month_count = civil.year * 12 + (civil.month - 1) + months;
  // Floor division for negative month counts: a month_count of -1 gives year (-12)/12 = -1, and
  // the next line gives month -1 + 12 + 1 = 12, December of year -1.
  const std::int64_t year = month_count >= 0 ? month_count / 12 : (month_count - 11) / 12;
  const auto month = static_cast<unsigned>(month_count - year * 12 + 1);
  if (year < platform::kMinYear || year > platform::kMaxYear) return std::nullopt;
  // Clamps the day, so the 31st plus one month landing in a 30-day month gives the 30th.
  const unsigned day = std::min(civil.day, platform::days_in_month(year, month));
  return platform::date_from_civil(year, month, day);
}

}  // namespace pairloom

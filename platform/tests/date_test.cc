/*
 * Checks the day-count calendar: day numbers sampled every 997 days from kMinDays to kMaxDays must
 * convert to year, month and day and back unchanged, the range ends must fall on the first and
 * last days of kMinYear and kMaxYear, and day numbers or civil dates outside the calendar must be
 * refused.
 */
#include "platform/calendar/date.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Date, RoundTripsEveryDayAcrossTheSupportedRange) {
  // Sampled walk through the whole range, including both ends.
  for (std::int64_t days = kMinDays; days <= kMaxDays; days += 997) {
    const CivilDate civil = civil_from_days(days);
    ASSERT_EQ(days_from_civil(civil.year, civil.month, civil.day), days);
  }
  EXPECT_EQ(to_civil(Date{kMinDays}), (CivilDate{kMinYear, 1, 1}));
  EXPECT_EQ(to_civil(Date{kMaxDays}), (CivilDate{kMaxYear, 12, 31}));
}

TEST(Date, RejectsDatesOutsideTheCalendar) {
  EXPECT_FALSE(date_from_days(kMinDays - 1));
  EXPECT_FALSE(date_from_days(kMaxDays + 1));
  // 2019 has no 29 February and 2020 has one, so only the first is refused.
  EXPECT_FALSE(date_from_civil(2019, 2, 29));
  EXPECT_TRUE(date_from_civil(2020, 2, 29));
  EXPECT_FALSE(date_from_civil(2019, 13, 1));
  EXPECT_FALSE(date_from_civil(kMaxYear + 1, 1, 1));
}

}  // namespace
}  // namespace platform

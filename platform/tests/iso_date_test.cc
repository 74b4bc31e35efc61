/*
 * Checks parse_iso_date on fixed texts: each accepted text must give the same Date as
 * date_from_civil for the intended year, month and day, and every rejected text must give an empty
 * result.
 */
#include "platform/calendar/iso_date.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ParseIsoDate, AcceptsTheFormatWithItsAllowances) {
  const Date march7 = *date_from_civil(2019, 3, 7);
  // Accepted here: unpadded month and day, whitespace around the date and after a hyphen,
  // non-ASCII bytes around it, and a leading plus, even with extra zeros.
  for (const std::string text :
       {"2019-03-07", "2019-3-7", "  2019-03-07 \t", "2019- 3- 7", "2019-\t03-07",
        "\xC2\xA0"
        "2019-03-07\xE3\x80\x80",
        "+2019-03-07", "+0002019-03-07"}) {
    EXPECT_EQ(parse_iso_date(text), march7) << text;
  }
  // More than four year digits need a sign, years below 1000 need no padding, and a minus gives a
  // negative year.
  EXPECT_EQ(parse_iso_date("+12019-01-01"), date_from_civil(12019, 1, 1));
  EXPECT_EQ(parse_iso_date("-0044-03-15"), date_from_civil(-44, 3, 15));
  EXPECT_EQ(parse_iso_date("0019-01-01"), date_from_civil(19, 1, 1));
  EXPECT_EQ(parse_iso_date("19-1-1"), date_from_civil(19, 1, 1));
  EXPECT_EQ(parse_iso_date("2020-02-29"), date_from_civil(2020, 2, 29));
  // These two are the ends of what is accepted; one day past either is in the rejected list below.
  EXPECT_EQ(parse_iso_date("+262142-12-31"), date_from_civil(262142, 12, 31));
  EXPECT_EQ(parse_iso_date("-262143-01-01"), date_from_civil(-262143, 1, 1));
}

TEST(ParseIsoDate, RejectsEverythingElse) {
  // Rejected: impossible months and days, times, other orders and separators, a space before a
  // hyphen, three-digit month or day, missing or doubled parts, stray signs, trailing text, an
  // unfinished trailing byte and years too large for any range.
  for (const std::string text : {"",
                                 "   ",
                                 "2019-02-29",
                                 "2019-13-01",
                                 "2019-00-10",
                                 "2019-04-31",
                                 "2019-03-00",
                                 "2019-03-07T00:00:00",
                                 "2019-03-07 10:00",
                                 "07-03-2019",
                                 "2019/03/07",
                                 "2019 -03-07",
                                 "20190307",
                                 "12019-01-01",
                                 "2019-003-07",
                                 "2019-03-007",
                                 "2019-03-",
                                 "2019--03-07",
                                 "+-2019-03-07",
                                 "+",
                                 "2019-03-07x",
                                 "2019-+3-07",
                                 "+262143-01-01",
                                 "-262144-12-31",
                                 "+99999999999999999999999-01-01",
                                 "2019-03-07\xC3"}) {
    EXPECT_FALSE(parse_iso_date(text)) << text;
  }
}

}  // namespace
}  // namespace platform

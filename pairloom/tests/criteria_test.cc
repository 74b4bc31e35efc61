/*
 * Covers the criteria helpers: validation order, stratum values per key, which text serves as a
 * subject's unique key, and day-number and month arithmetic on platform dates.
 */
#include "pairloom/criteria.h"

#include <gtest/gtest.h>

#include "pairloom/day_number.h"
#include "subject_builder.h"

namespace pairloom {
namespace {

using testing::date;

// A negative window is reported even when the ratio is also zero, so the window is checked first.
// A zero window and the largest int32 window are both valid with ratio 1.
TEST(MatchCriteria, ValidationChecksWindowBeforeRatio) {
  struct Case {
    std::int32_t window;
    std::uint64_t ratio;
    std::optional<CriteriaError> expected;
  };
  const Case cases[] = {
      {-1, 0, CriteriaError::NegativeBirthDateWindow},
      {-1, 3, CriteriaError::NegativeBirthDateWindow},
      {0, 0, CriteriaError::ZeroMatchRatio},
      {0, 1, std::nullopt},
      {2147483647, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    MatchCriteria criteria;
    criteria.birth_date_window_days = c.window;
    criteria.match_ratio = c.ratio;
    const auto result = criteria.validate();
    if (c.expected) {
      ASSERT_FALSE(result) << c.window << " " << c.ratio;
      EXPECT_EQ(result.error(), *c.expected);
    } else {
      EXPECT_TRUE(result) << c.window << " " << c.ratio;
    }
  }
  EXPECT_EQ(criteria_error_name(CriteriaError::NegativeBirthDateWindow), "NegativeBirthDateWindow");
  EXPECT_EQ(criteria_error_name(CriteriaError::ZeroMatchRatio), "ZeroMatchRatio");
}

// Gives one entry per key in key order, absent where no attribute has that key. No attributes
// gives one absent entry per key, and no keys gives an empty list.
TEST(MatchCriteria, StratumValuesFollowKeyOrder) {
  const std::vector<Attribute> attributes = {{"municipality", "101"}, {"sex", "female"}};
  const std::vector<std::string> keys = {"sex", "region", "municipality"};
  const auto values = collect_stratum_values(attributes, keys);
  EXPECT_EQ(values, (std::vector<StratumValue>{"female", std::nullopt, "101"}));
  EXPECT_EQ(collect_stratum_values({}, keys), std::vector<StratumValue>(3));
  EXPECT_TRUE(collect_stratum_values(attributes, {}).empty());
}

// The attribute named by unique_key wins, and the family id is used when that attribute is
// missing; a subject with neither has no key. With no unique_key set, the family id is taken even
// though subject a has a family attribute.
TEST(MatchCriteria, UniqueKeyFallsBackToFamily) {
  testing::SubjectBuilder people;
  people.add("a", date(2000, 1, 1), {}, {{"family", "F1"}}, "household-a");
  people.add("b", date(2000, 1, 1), {}, {}, "household-b");
  people.add("c", date(2000, 1, 1));
  const auto& subjects = people.subjects();
  MatchCriteria by_family;
  by_family.unique_key = "family";
  EXPECT_EQ(matching_unique_key(subjects[0], by_family), "F1");
  EXPECT_EQ(matching_unique_key(subjects[1], by_family), "household-b");
  EXPECT_EQ(matching_unique_key(subjects[2], by_family), std::nullopt);
  const MatchCriteria without_key;
  EXPECT_EQ(matching_unique_key(subjects[0], without_key), "household-a");
}

// 1970-01-01 is day 719163, and Date values beyond the int32 range clamp to its ends.
TEST(DayNumber, CountsFromFirstOfJanuaryYearOne) {
  EXPECT_EQ(day_number(date(1, 1, 1)), 1);
  EXPECT_EQ(day_number(date(1970, 1, 1)), 719163);
  EXPECT_EQ(day_number(date(2000, 1, 1)) - day_number(date(1999, 12, 31)), 1);
  EXPECT_EQ(day_number(date(platform::kMinYear, 1, 1)), platform::kMinDays + 719163);
  EXPECT_EQ(day_number(platform::Date{std::int64_t{1} << 40}), 2147483647);
  EXPECT_EQ(day_number(platform::Date{-(std::int64_t{1} << 40)}), -2147483647 - 1);
}

// A day past the target month's end clamps to its last day, so 2000-02-29 plus 12 months is
// 2001-02-28, while plus 48 stays 2004-02-29. Results outside kMinYear to kMaxYear, or a huge
// month count, give nullopt.
TEST(DayNumber, AddMonthsClampsTheDay) {
  EXPECT_EQ(add_months(date(2000, 2, 29), 12), date(2001, 2, 28));
  EXPECT_EQ(add_months(date(2000, 2, 29), 48), date(2004, 2, 29));
  EXPECT_EQ(add_months(date(2001, 1, 31), 1), date(2001, 2, 28));
  EXPECT_EQ(add_months(date(2001, 3, 15), -3), date(2000, 12, 15));
  EXPECT_EQ(add_months(date(2001, 3, 15), 0), date(2001, 3, 15));
  EXPECT_EQ(add_months(date(platform::kMaxYear, 6, 1), 12), std::nullopt);
  EXPECT_EQ(add_months(date(platform::kMinYear, 6, 1), -12), std::nullopt);
  EXPECT_EQ(add_months(date(2000, 1, 1), std::int64_t{1} << 62), std::nullopt);
}

}  // namespace
}  // namespace pairloom

/*
 * Checks DistinctYearSet through add, years, overflowed and clear. Years added in any order and
 * with repeats come back once each in ascending order, from none up to the int32 extremes. A set
 * given more than kMaxTracked distinct years reports overflow until clear() empties it.
 */
#include "data_sources/distinct_year_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace corvane {
namespace {

using Years = std::vector<std::int32_t>;

TEST(DistinctYearSet, ListsEachYearOnceAscending) {
  constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kHighest = std::numeric_limits<std::int32_t>::max();
  struct Case {
    std::string name;
    Years added;
    Years listed;
  };
  const std::vector<Case> cases = {
      {"none", {}, {}},
      {"repeats", {2015, 2015, 2014, 2015, 2014}, {2014, 2015}},
      {"edges of the window",
       {2000, 1968, 2031, 1967, 2032, 1968, 2031},
       {1967, 1968, 2000, 2031, 2032}},
      {"far outside the window, twice", {2000, 3000, 1000, 3000, 1000}, {1000, 2000, 3000}},
      {"extreme values", {kHighest, kLowest, 0, kHighest, kLowest}, {kLowest, 0, kHighest}},
      {"first year extreme", {kLowest, kLowest + 1, kLowest}, {kLowest, kLowest + 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DistinctYearSet set;
    for (const std::int32_t year : c.added) set.add(year);
    EXPECT_FALSE(set.overflowed());
    EXPECT_EQ(set.years(), c.listed);
  }
}

TEST(DistinctYearSet, GivesUpBeyondItsSizeUntilCleared) {
  DistinctYearSet set;
  const auto tracked = static_cast<std::int32_t>(DistinctYearSet::kMaxTracked);
  // kMaxTracked distinct years fill the set exactly; repeating 5 adds nothing, so only the new
  // year -1 tips it over.
  for (std::int32_t year = 0; year < tracked; ++year) set.add(year);
  set.add(5);
  EXPECT_FALSE(set.overflowed());
  EXPECT_EQ(set.years().size(), DistinctYearSet::kMaxTracked);
  set.add(-1);
  EXPECT_TRUE(set.overflowed());
  // clear() resets the overflow flag as well as the stored years.
  set.clear();
  set.add(7);
  EXPECT_FALSE(set.overflowed());
  EXPECT_EQ(set.years(), Years{7});
}

}  // namespace
}  // namespace corvane

/*
 * Checks how ControlIndex groups subjects into one list per stratum. Each list is ordered by birth
 * day number, with equal days kept in subject order. It also checks how window_entries cuts the
 * inclusive birth-day range out of such a list. list_for finds a list by stratum values, while
 * list_of and stratum_values take a subject position.
 */
#include "pairloom/control_index.h"

#include <gtest/gtest.h>

#include <limits>

#include "pairloom/day_number.h"
#include "subject_builder.h"

namespace pairloom {
namespace {

using testing::date;

std::vector<std::uint64_t> positions(std::span<const IndexEntry> entries) {
  std::vector<std::uint64_t> result;
  for (const IndexEntry& entry : entries) result.push_back(entry.position);
  return result;
}

TEST(ControlIndex, EqualBirthDaysKeepSubjectOrderInLongLists) {
  // 60 subjects on three birth days, interleaved; long enough that an unstable
  // sort would be free to reorder equal days.
  testing::SubjectBuilder people;
  // Position i gets days[i % 3], so the sorted list holds offset 1 first (2000-01-01: 1, 4, ...,
  // 58), then offset 2, then offset 0.
  const platform::Date days[] = {date(2000, 1, 3), date(2000, 1, 1), date(2000, 1, 2)};
  for (int i = 0; i < 60; ++i) people.add("p" + std::to_string(i), days[i % 3]);
  // With no strata keys, every subject lands in the one list reached with empty values.
  const ControlIndex index(people.subjects(), {});
  std::vector<std::uint64_t> expected;
  for (int offset : {1, 2, 0}) {
    for (std::uint64_t p = offset; p < 60; p += 3) expected.push_back(p);
  }
  EXPECT_EQ(positions(index.list_for({})), expected);
  EXPECT_EQ(index.list_for({}).front().birth_day, day_number(date(2000, 1, 1)));
}

// a and c carry the same values in swapped attribute order and share a stratum. b and d lack
// municipality and form the F/absent stratum, and e is alone, giving three lists. Within F/101, c
// (day 2) precedes a (day 5).
TEST(ControlIndex, GroupsByStratumIncludingAbsentEntries) {
  testing::SubjectBuilder people;
  people.add("a", date(2000, 1, 5), {}, {{"sex", "F"}, {"municipality", "101"}});
  people.add("b", date(2000, 1, 1), {}, {{"sex", "F"}});
  people.add("c", date(2000, 1, 2), {}, {{"municipality", "101"}, {"sex", "F"}});
  people.add("d", date(2000, 1, 3), {}, {{"sex", "F"}});
  people.add("e", date(2000, 1, 4), {}, {{"sex", "M"}, {"municipality", "101"}});
  const std::vector<std::string> keys = {"sex", "municipality"};
  const ControlIndex index(people.subjects(), keys);
  EXPECT_EQ(index.stratum_count(), 3U);
  const std::vector<StratumValue> f101 = {"F", "101"}, f_absent = {"F", std::nullopt},
                                  m101 = {"M", "101"}, unknown = {"U", "101"};
  EXPECT_EQ(positions(index.list_for(f101)), (std::vector<std::uint64_t>{2, 0}));
  EXPECT_EQ(positions(index.list_for(f_absent)), (std::vector<std::uint64_t>{1, 3}));
  EXPECT_EQ(positions(index.list_for(m101)), (std::vector<std::uint64_t>{4}));
  // Values that match no stratum give an empty list.
  EXPECT_TRUE(index.list_for(unknown).empty());
  EXPECT_EQ(positions(index.list_of(3)), (std::vector<std::uint64_t>{1, 3}));
  EXPECT_EQ(index.stratum_values(3)[0], "F");
  EXPECT_EQ(index.stratum_values(3)[1], std::nullopt);
  EXPECT_EQ(index.stratum_values(4)[0], "M");
}

TEST(ControlIndex, WindowIsInclusiveAndSaturates) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  // The range runs from day minus window to day plus window, both ends inclusive, and each bound
  // clamps to the int32 limits instead of wrapping. So kMax - 1 with window 1 reaches only kMax,
  // and kMin + 1 with window 1 reaches only kMin.
  const std::vector<IndexEntry> list = {{kMin, 0}, {-5, 1}, {8, 2},  {10, 3},
                                        {10, 4},   {12, 5}, {13, 6}, {kMax, 7}};
  struct Case {
    std::int32_t day, window;
    std::vector<std::uint64_t> expected;
  };
  const Case cases[] = {
      {10, 0, {3, 4}},
      {10, 2, {2, 3, 4, 5}},
      {11, 0, {}},
      {kMax - 1, 1, {7}},
      {kMin + 1, 1, {0}},
      {kMax, kMax, {2, 3, 4, 5, 6, 7}},    // low 0, high saturates at kMax
      {0, kMax, {1, 2, 3, 4, 5, 6, 7}},    // low -2147483647 misses kMin by one
      {-10, kMax, {0, 1, 2, 3, 4, 5, 6}},  // low saturates at kMin, high misses kMax
      {kMin, kMax, {0, 1}},                // low saturates, high -1
      {1, kMax, {1, 2, 3, 4, 5, 6, 7}},    // high saturates at kMax
  };
  for (const Case& c : cases) {
    EXPECT_EQ(positions(window_entries(list, c.day, c.window)), c.expected)
        << "day " << c.day << " window " << c.window;
  }
  EXPECT_TRUE(window_entries({}, 0, kMax).empty());
}

}  // namespace
}  // namespace pairloom

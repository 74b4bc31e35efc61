/*
 * Tests for TextGroups. Each text is added with a member of two fields, list then place. After
 * finish(), members(text) gives that text's members in the order they were added, and contains()
 * already answers before finish(). The tests cover exact byte comparison, the empty text, and
 * agreement with a std::map whether the table grows on its own or is reserved before, part way
 * through, or with too little room.
 */
#include "matching/index/text_groups.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace pairloom {
namespace {

using Places = std::vector<std::uint32_t>;

// Keeps only the place field, so a group can be compared with a plain list of numbers.
Places places_of(std::span<const TextGroups::Member> members) {
  Places places;
  for (const auto& member : members) places.push_back(member.place);
  return places;
}

TEST(TextGroups, NothingAddedFindsNothing) {
  TextGroups groups;
  groups.finish();
  EXPECT_TRUE(groups.members("a").empty());
  EXPECT_TRUE(groups.members("").empty());
}

TEST(TextGroups, MembersKeepTheirOrderOfAdditionAndTextsCompareExactly) {
  TextGroups groups;
  groups.add("b", {0, 1});
  groups.add("a", {0, 2});
  groups.add("b", {1, 0});
  groups.add("", {0, 3});
  groups.add("B", {0, 4});
  groups.add("b", {1, 5});
  groups.finish();
  EXPECT_EQ(places_of(groups.members("b")), (Places{1, 0, 5}));
  // The second "b" member was added as {1, 0}, so this confirms that the first brace field is the
  // list.
  EXPECT_EQ(groups.members("b")[1].list, 1U);
  EXPECT_EQ(places_of(groups.members("a")), (Places{2}));
  EXPECT_EQ(places_of(groups.members("")), (Places{3}));  // the empty text is a text
  EXPECT_EQ(places_of(groups.members("B")), (Places{4}));
  EXPECT_TRUE(groups.members("c").empty());
  EXPECT_TRUE(groups.members("b ").empty());
}

// Grown on the way (several times) or sized up front, before or after some
// additions, the groups are those of a plain map.
TEST(TextGroups, ManyGroupsAgreeWithAPlainMap) {
  struct Case {
    const char* name;
    std::size_t reserve_after;  // additions before the reserve; none when past the end
    std::size_t reserve;
  };
  // reserve_after 99999 never equals any i below 5000, so "grown" never reserves. "reserved too
  // few" reserves 10 and must still grow past that.
  const Case cases[] = {{"grown", 99999, 0},
                        {"reserved first", 0, 5000},
                        {"reserved too few", 0, 10},
                        {"reserved midway", 2000, 5000}};
  std::vector<std::string> texts;
  // 5000 additions cycle through 1234 distinct texts. Since 5000 = 4 × 1234 + 64, T0 to T63 get
  // five members each (T0 at 0, 1234, 2468, 3702, 4936) and the rest get four.
  for (std::uint32_t i = 0; i < 5000; ++i) texts.push_back("T" + std::to_string(i % 1234));
  for (const Case& c : cases) {
    TextGroups groups;
    std::map<std::string, Places> expected;
    for (std::uint32_t i = 0; i < texts.size(); ++i) {
      if (i == c.reserve_after) groups.reserve(c.reserve);
      groups.add(texts[i], {0, i});
      expected[texts[i]].push_back(i);
    }
    // Asked before finish(), while the table is still being filled.
    EXPECT_TRUE(groups.contains("T0")) << c.name;
    // T1234 is never built, because i % 1234 stays below 1234.
    EXPECT_FALSE(groups.contains("T1234")) << c.name;
    groups.finish();
    for (const auto& [text, places] : expected) {
      ASSERT_EQ(places_of(groups.members(text)), places) << c.name << " " << text;
      EXPECT_TRUE(groups.contains(text)) << c.name;
    }
    EXPECT_TRUE(groups.members("T1234").empty()) << c.name;
    EXPECT_FALSE(groups.contains("T1234")) << c.name;
  }
}

TEST(TextGroups, ContainsOnlyAddedTexts) {
  TextGroups groups;
  // Before any add or reserve there is no table, and the answer is still false.
  EXPECT_FALSE(groups.contains(""));  // nothing added: no table yet
  groups.reserve(4);
  EXPECT_FALSE(groups.contains("a"));
  groups.add("a", {});
  groups.add("", {});
  EXPECT_TRUE(groups.contains("a"));
  EXPECT_TRUE(groups.contains(""));
  EXPECT_FALSE(groups.contains("A"));
  EXPECT_FALSE(groups.contains("a "));
}

}  // namespace
}  // namespace pairloom

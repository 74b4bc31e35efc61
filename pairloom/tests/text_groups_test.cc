#include "matching/index/text_groups.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace pairloom {
namespace {

using Places = std::vector<std::uint32_t>;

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
  EXPECT_EQ(groups.members("b")[1].list, 1U);
  EXPECT_EQ(places_of(groups.members("a")), (Places{2}));
  EXPECT_EQ(places_of(groups.members("")), (Places{3}));  // the empty text is a text
  EXPECT_EQ(places_of(groups.members("B")), (Places{4}));
  EXPECT_TRUE(groups.members("c").empty());
  EXPECT_TRUE(groups.members("b ").empty());
}

TEST(TextGroups, ManyGroupsAgreeWithAPlainMap) {
  // Enough texts to grow the table several times.
  TextGroups groups;
  std::map<std::string, Places> expected;
  std::vector<std::string> texts;
  for (std::uint32_t i = 0; i < 5000; ++i) texts.push_back("T" + std::to_string(i % 1234));
  for (std::uint32_t i = 0; i < texts.size(); ++i) {
    groups.add(texts[i], {0, i});
    expected[texts[i]].push_back(i);
  }
  groups.finish();
  for (const auto& [text, places] : expected) {
    ASSERT_EQ(places_of(groups.members(text)), places) << text;
  }
  EXPECT_TRUE(groups.members("T1234").empty());
}

}  // namespace
}  // namespace pairloom

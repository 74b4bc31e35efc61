/*
 * Tests TextMap, a string-keyed map: emplace keeps the first value and insert_or_assign overwrites
 * it, keys match byte for byte, lookups still work after growth, and iteration follows insertion
 * order.
 */
#include "data_sources/text_map.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace corvane {
namespace {

TEST(TextMap, EmplaceKeepsTheFirstValueAndInsertOrAssignReplacesIt) {
  TextMap<int> map;
  EXPECT_TRUE(map.emplace("p1", 1).second);
  EXPECT_FALSE(map.emplace("p1", 2).second);
  EXPECT_EQ(map.at("p1"), 1);
  EXPECT_FALSE(map.insert_or_assign("p1", 3).second);
  EXPECT_EQ(map.at("p1"), 3);
  EXPECT_EQ(map.size(), 1u);
}

TEST(TextMap, KeysCompareByteForByte) {
  // The literal is split after "p\0" so the 1 is not read into the octal escape. The length 3
  // keeps the embedded NUL in the key.
  TextMap<int> map{{"p1", 1},
                   {" p1", 2},
                   {"p1 ", 3},
                   {"P1", 4},
                   {std::string("p\0"
                                "1",
                                3),
                    5}};
  EXPECT_EQ(map.size(), 5u);
  EXPECT_EQ(map.at(" p1"), 2);
  EXPECT_EQ(map.at(std::string("p\0"
                               "1",
                               3)),
            5);
  EXPECT_EQ(map.find("p"), map.end());
  EXPECT_EQ(map.find(""), map.end());
  EXPECT_THROW((void)map.at("p2"), std::out_of_range);
}

TEST(TextMap, ManyKeysAreFoundAfterGrowingAndIterateInInsertionOrder) {
  TextMap<std::size_t> map;
  constexpr std::size_t kCount = 100000;
  // 7919 shares no factor with 100000, so i * 7919 % kCount hits each of 0..99999 exactly once (i
  // = 1 gives 7919). No key repeats, and keys arrive out of numeric order.
  for (std::size_t i = 0; i < kCount; ++i)
    map.emplace("person-" + std::to_string(i * 7919 % kCount), i);
  ASSERT_EQ(map.size(), kCount);
  for (std::size_t i = 0; i < kCount; i += 997) {
    const auto found = map.find("person-" + std::to_string(i * 7919 % kCount));
    ASSERT_NE(found, map.end());
    EXPECT_EQ(found->second, i);
  }
  std::size_t expected = 0;
  // Each value is its insertion index, so counting up checks insertion order, not key order.
  for (const auto& [key, value] : map) EXPECT_EQ(value, expected++);
  const TextMap<std::size_t>& constant = map;
  // Uses the const find overload. A shared prefix of every key matches none of them.
  EXPECT_EQ(constant.find("person-"), constant.end());
}

}  // namespace
}  // namespace corvane

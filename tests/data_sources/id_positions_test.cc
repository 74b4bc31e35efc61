#include "data_sources/id_positions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

TEST(IdPositions, FindsEveryStoredIdAndNoOther) {
  // A full table of its size: long probe runs that wrap around the end.
  std::vector<std::string> ids;
  for (int i = 0; i < 1000; ++i) ids.push_back("id" + std::to_string(i * 7919));
  ids.push_back("");  // an empty id is an id
  IdPositions table(ids.size());
  const auto id_at = [&](std::uint32_t at) { return std::string_view(ids[at]); };
  for (std::uint32_t i = 0; i < ids.size(); ++i) {
    const auto [position, inserted] = table.find_or_insert(ids[i], i, id_at);
    EXPECT_TRUE(inserted);
    EXPECT_EQ(position, i);
  }
  for (std::uint32_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(table.find(ids[i], id_at), i);
    // A second insert finds the first position.
    EXPECT_EQ(table.find_or_insert(ids[i], 999999, id_at), std::make_pair(i, false));
  }
  for (const char* absent : {"id1", "id7919 ", " id0", "ID0"}) {
    EXPECT_EQ(table.find(absent, id_at), std::nullopt) << absent;
  }
}

}  // namespace
}  // namespace corvane

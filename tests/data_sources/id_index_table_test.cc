#include "data_sources/id_index_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

TEST(IndexTable, FindsEveryStoredIdAndNoOther) {
  // Grows from empty through several sizes: probe runs that wrap around the end.
  std::vector<std::string> ids;
  for (int i = 0; i < 1000; ++i) ids.push_back("id" + std::to_string(i * 7919));
  ids.push_back("");  // an empty id is an id
  IndexTable table;
  const auto matches = [&](std::string_view id) {
    return [&ids, id](std::uint32_t at) { return same_id_text(ids[at], id); };
  };
  for (std::uint32_t i = 0; i < ids.size(); ++i) {
    const auto [index, inserted] = table.find_or_insert(hash_id_text(ids[i]), i, matches(ids[i]));
    EXPECT_TRUE(inserted);
    EXPECT_EQ(index, i);
  }
  EXPECT_EQ(table.size(), ids.size());
  for (std::uint32_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(table.find(hash_id_text(ids[i]), matches(ids[i])), i);
    // A second insert finds the first index.
    EXPECT_EQ(table.find_or_insert(hash_id_text(ids[i]), 999999, matches(ids[i])),
              std::make_pair(i, false));
  }
  for (const char* absent : {"id1", "id7919 ", " id0", "ID0"}) {
    EXPECT_EQ(table.find(hash_id_text(absent), matches(absent)), kNoIndex) << absent;
  }
}

}  // namespace
}  // namespace corvane

#include "data_sources/component_matrix.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(ComponentMatrix, FindOrCreateKeysByIdAndYear) {
  ComponentMatrix matrix;
  matrix.find_or_create("p1", 2019).lpr_episodes += 1;
  matrix.find_or_create("p1", 2019).lpr_episodes += 1;
  matrix.find_or_create("p1", 2020).lmdb_dispenses = 3;
  matrix.find_or_create(" p1", 2019).lpr_episodes = 7;  // ids compare byte for byte
  ASSERT_EQ(matrix.size(), 3u);
  EXPECT_EQ(matrix.find("p1", 2019)->lpr_episodes, 2);
  EXPECT_EQ(matrix.find(" p1", 2019)->lpr_episodes, 7);
  EXPECT_EQ(matrix.find("p1", 2021), nullptr);
  EXPECT_EQ(matrix.find("p2", 2019), nullptr);
}

TEST(ComponentMatrix, RetainYearsDropsOtherEntriesAndKeepsLookups) {
  ComponentMatrix matrix;
  for (int year = 2014; year <= 2016; ++year) matrix.find_or_create("a", year).total_cost = year;
  matrix.find_or_create("b", 2015).total_cost = 1;
  matrix.retain_years({2015});
  EXPECT_EQ(matrix.size(), 2u);
  EXPECT_EQ(matrix.find("a", 2014), nullptr);
  EXPECT_EQ(matrix.find("a", 2015)->total_cost, 2015);
  EXPECT_EQ(matrix.find("b", 2015)->total_cost, 1);
  std::vector<std::string> seen;
  matrix.for_each([&](std::string_view id, std::int32_t, const PersonYearComponents&) {
    seen.emplace_back(id);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace corvane

#include "disclosure_control/count_like_column.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

struct NameCase {
  std::string name;
  bool count_like;
};

TEST(CountLikeColumn, WholeWordsOfTheCountNames) {
  const std::vector<NameCase> cases = {
      // The names of the list and "n", in any case.
      {"persons", true},
      {"person_years", true},
      {"dispenses", true},
      {"N", true},
      {"n", true},
      {"Persons", true},
      {"PAIRS", true},
      {"count", true},
      // A run of consecutive words anywhere in the name.
      {"n_positive", true},
      {"scd_n_persons", true},
      {"total_cases", true},
      {"matched_cases", true},
      {"unmatched_cases", true},
      {"n_rows", true},
      {"death_count", true},
      {"persons-2020", true},
      {"Person Years", true},
      {"total people", true},
      {"deaths (all)", true},
      {"\xEF\xBB\xBFpersons", true},
      {" n ", true},
      {"\tN", true},
      {"events_per_person_years", true},
      // Words that merely contain a count name, or names that only resemble one.
      {"discount_rate", false},
      {"scd_n", false},
      {"value", false},
      {"mean_cost_per_person", false},
      {"person", false},
      {"accounts", false},
      {"npersons", false},
      {"rowsum", false},
      {"years_person", false},
      {"", false},
      {"total", false},
      {"match_rate", false},
      {"casesx", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(is_count_like_name(c.name), c.count_like) << '"' << c.name << '"';
  }
  // Only the whole trimmed text "n" counts; "n." or "scd_n" hold no count word.
  EXPECT_FALSE(is_count_like_name("n."));
  EXPECT_FALSE(is_count_like_name("n n"));
}

TEST(CountLikeColumn, PositionsAscending) {
  const std::vector<std::string> header = {"persons", "discount_rate", "year", "N", "deaths"};
  EXPECT_EQ(count_like_columns(header), (std::vector<std::size_t>{0, 3, 4}));
  EXPECT_TRUE(count_like_columns({}).empty());
}

}  // namespace
}  // namespace corvane

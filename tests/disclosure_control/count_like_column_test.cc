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

TEST(CountLikeColumn, NamesThatCount) {
  const std::vector<NameCase> cases = {
      // "n" alone, in any case and padding.
      {"n", true},
      {"N", true},
      {" n ", true},
      {"\tN", true},
      // A first word "n": split at non-alphanumerics and at lower-to-upper steps.
      {"n_zero", true},
      {"n_negative", true},
      {"n_finite", true},
      {"n_non_finite", true},
      {"n_unique_values", true},
      {"n.rows", true},
      {"N cases", true},
      {"nPatients", true},
      {"nSubjects", true},
      {"n-2020", true},
      {"_n_total", true},
      {"n.", true},
      {"n n", true},
      // A count name anywhere, run together or in camelCase.
      {"persons", true},
      {"Persons", true},
      {"PAIRS", true},
      {"person_years", true},
      {"dispenses", true},
      {"scd_n_persons", true},
      {"EventCount", true},
      {"ncases", true},
      {"recordcount", true},
      {"recount", true},
      {"accounts", true},
      {"npersons", true},
      {"rowsum", true},
      {"casesx", true},
      {"death_count", true},
      {"Total Cases", true},
      {"\xEF\xBB\xBFpersons", true},
      // "discount" is taken out once, left to right; what remains still counts.
      {"discount_count", true},
      {"discountcount", true},
      {"disdiscountcount", true},
      {"Discount_Rows", true},
      // Words for groups of people, anywhere.
      {"packages", true},
      {"scd_patients", true},
      {"AllIndividuals", true},
      {"live_births", true},
      {"people_2020", true},
      // Neither.
      {"discount_rate", false},
      {"DISCOUNT", false},
      {"scd_n", false},
      {"value", false},
      {"mean_cost_per_person", false},
      {"person", false},
      {"years_person", false},
      {"", false},
      {"total", false},
      {"match_rate", false},
      {"nan_share", false},
      {"Npatient", false},
      {"ddd", false},
      {"year", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(is_count_like_name(c.name), c.count_like) << '"' << c.name << '"';
  }
}

TEST(CountLikeColumn, PositionsAscending) {
  const std::vector<std::string> header = {"persons", "discount_rate", "year", "N", "deaths"};
  EXPECT_EQ(count_like_columns(header), (std::vector<std::size_t>{0, 3, 4}));
  EXPECT_TRUE(count_like_columns({}).empty());
}

}  // namespace
}  // namespace corvane

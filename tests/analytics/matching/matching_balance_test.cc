#include "analytics/matching/matching_balance.h"

#include <gtest/gtest.h>

#include <cmath>

#include "analytics/matching/person_fixtures.h"

namespace corvane {
namespace {

using testing::date;
using testing::person;

TEST(StandardizedMeanDifference, Figures) {
  struct Case {
    std::vector<double> cases, others;
    double expected;
  };
  const Case cases[] = {
      {{2000, 2002}, {2001, 2001, 2004}, -0.6324555320336759},  // pooled (2 + 3) / 2
      {{5}, {7, 9}, -3},                                        // a single value: variance 0
      {{9, 7}, {5}, 3},
      {{5}, {7}, 0},                    // no spread on either side
      {{2000, 2000}, {2010, 2010}, 0},  // constant lists
      {{}, {1, 2, 3}, 0},
      {{1, 2, 3}, {}, 0},
      {{-1e308, 1e308}, {0, 1}, 0},  // the variance overflows: not finite
  };
  for (const Case& c : cases) {
    EXPECT_EQ(standardized_mean_difference(c.cases, c.others), c.expected)
        << ::testing::PrintToString(c.cases) << " vs " << ::testing::PrintToString(c.others);
  }
}

TEST(StandardizedMeanDifference, HalvesHugeVariancesBeforeAdding) {
  // Each variance is about 1.5e308: their sum overflows, their halves do not.
  const double x = 1.7320508e154;
  const std::vector<double> a = {0, x}, b = {1e153, x + 1e153};
  const double smd = standardized_mean_difference(a, b);
  EXPECT_TRUE(std::isfinite(smd));
  EXPECT_NEAR(smd, -1e153 / (x / std::sqrt(2.0)), 1e-12);
}

TEST(CategoricalMaxAbsDiff, Figures) {
  using Texts = std::vector<std::string_view>;
  struct Case {
    Texts cases, others;
    double expected;
  };
  const Case cases[] = {
      {{"female", "female", "male"}, {"male", "unknown"}, 2.0 / 3.0},
      {{"Male"}, {"male"}, 1},           // two levels: no case folding
      {{"a", "a", "b"}, {}, 2.0 / 3.0},  // against an empty list: the largest share
      {{}, {"x", "y", "y", "y"}, 0.75},
      {{}, {}, 0},
      {{"a", "b"}, {"b", "a"}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(categorical_max_abs_diff(c.cases, c.others), c.expected)
        << ::testing::PrintToString(c.cases) << " vs " << ::testing::PrintToString(c.others);
  }
}

TEST(CollectNumericCovariate, SkipsAbsentValues) {
  std::vector<PersonRecord> persons = {person("a", "male", "1", date(2000, 1, 1)),
                                       person("b", "male", "1", std::nullopt),
                                       person("c", "male", "1", date(1990, 5, 5))};
  const std::vector<PersonRef> sample(persons.begin(), persons.end());
  EXPECT_EQ(collect_numeric_covariate(sample, &PersonRecord::birth_year),
            (std::vector<double>{2000, 1990}));
  EXPECT_TRUE(collect_numeric_covariate(sample, &PersonRecord::dx_age).empty());
}

std::vector<std::string> covariates(const std::vector<MatchingBalanceRow>& rows) {
  std::vector<std::string> names;
  for (const auto& row : rows) names.push_back(row.covariate + "/" + row.type);
  return names;
}

TEST(CovariateBalanceReport, NoCasesNoPairs) {
  const std::vector<PersonRecord> persons = {person("a", "female", "101", date(2000, 1, 1)),
                                             person("b", "female", "102", date(2001, 1, 1)),
                                             person("c", "male", "101", date(2002, 1, 1)),
                                             person("d", "unknown", "101", date(2003, 1, 1))};
  const auto rows = build_covariate_balance_report(persons, {}, {}, {});
  ASSERT_EQ(covariates(rows), (std::vector<std::string>{"birth_year/numeric", "age_at_scd/numeric",
                                                        "sex/categorical_max_abs_diff",
                                                        "municipality/categorical_max_abs_diff"}));
  EXPECT_EQ(rows[0].smd_before, 0);
  EXPECT_EQ(rows[1].smd_before, 0);
  EXPECT_EQ(rows[2].smd_before, 0.5);   // female 2 of 4 against nothing
  EXPECT_EQ(rows[3].smd_before, 0.75);  // 101 3 of 4
  for (const auto& row : rows) EXPECT_EQ(row.smd_after, 0) << row.covariate;
}

TEST(CovariateBalanceReport, SamplesBeforeAndAfterMatching) {
  std::vector<PersonRecord> persons = {
      testing::exposed(person("case1", "female", "101", date(2000, 3, 1)), date(2003, 1, 1)),
      testing::exposed(person("case2", "female", "101", date(2002, 3, 1)), date(2004, 1, 1)),
      person("ctl1", "female", "101", date(2001, 1, 1)),
      person("ctl2", "male", "102", date(2001, 6, 1)),
      // Exposed but not eligible: part of the before-matching comparison.
      testing::exposed(person("late", "female", "101", date(2004, 1, 1)), date(2030, 1, 1)),
      // Listed twice: both records count wherever the id belongs.
      person("ctl1", "female", "103", date(1990, 1, 1)),
  };
  const std::vector<PersonRef> eligible = {persons[0], persons[1]};
  // case1 is also drawn as a control (its id is in both sets).
  const std::unordered_set<std::string> matched_cases = {"case1", "case2"};
  const std::unordered_set<std::string> matched_controls = {"ctl1", "case1"};
  const auto rows =
      build_covariate_balance_report(persons, eligible, matched_cases, matched_controls);
  // birth_year: cases 2000, 2002 against 2001, 2001, 2004, 1990.
  EXPECT_EQ(rows[0].smd_before,
            standardized_mean_difference(std::vector<double>{2000, 2002},
                                         std::vector<double>{2001, 2001, 2004, 1990}));
  // After: cases 2000, 2002 against case1, ctl1, ctl1 (2000, 2001, 1990).
  EXPECT_EQ(rows[0].smd_after, standardized_mean_difference(std::vector<double>{2000, 2002},
                                                            std::vector<double>{2000, 2001, 1990}));
  // age_at_scd: only "late" has a diagnosis age before matching; after, case1 alone.
  EXPECT_EQ(rows[1].smd_before,
            standardized_mean_difference(std::vector<double>{3, 2}, std::vector<double>{26}));
  EXPECT_EQ(rows[1].smd_after,
            standardized_mean_difference(std::vector<double>{3, 2}, std::vector<double>{3}));
  // sex: female 1 of 1 against female 3 of 4 -> 0.25; after all female -> 0.
  EXPECT_EQ(rows[2].smd_before, 0.25);
  EXPECT_EQ(rows[2].smd_after, 0);
  // municipality after: 101 (2 of 2) against 101, 101, 103 -> 1/3.
  EXPECT_EQ(rows[3].smd_after, 1 - 2.0 / 3.0);
}

}  // namespace
}  // namespace corvane

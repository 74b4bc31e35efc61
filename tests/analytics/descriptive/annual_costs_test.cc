/*
 * Tests the annual, follow-up-year and by-sex cost tables built from panel rows. Each helper
 * builds PanelIdNumbers from the same rows it summarises. Small panels check several rules: costs
 * are weighted by year fraction, persons count distinct panel id texts, and medians, shares and
 * means behave correctly at zero, negative, NaN and huge values. They also check the order of the
 * rows.
 */
#include "analytics/descriptive/annual_costs.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analytics/descriptive/panel_fixture.h"

namespace corvane {
namespace {

using fixtures::PanelFixture;

constexpr CohortType kFull = CohortType::Full;
constexpr CohortType kMatched = CohortType::Matched;

// The helpers pass the same rows twice, to the builder and to PanelIdNumbers, as the builders
// expect.
std::vector<AnnualCostRow> annual(const PanelFixture& panel) {
  return build_annual_by_scd(panel.rows(), PanelIdNumbers(panel.rows()));
}
std::vector<AnnualCostRow> followup(const PanelFixture& panel) {
  return build_followup_annual_by_scd(panel.rows(), PanelIdNumbers(panel.rows()));
}
std::vector<AnnualSexCostRow> by_sex(const PanelFixture& panel) {
  return build_annual_sex_by_scd(panel.rows(), PanelIdNumbers(panel.rows()));
}

// (cohort type, year, group) of every row, in list order.
template <typename Row>
std::vector<std::string> keys(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const Row& row : rows) {
    out.push_back(row.cohort_type + "/" + std::to_string(row.year) + "/" + row.group);
  }
  return out;
}

// 1000 × 0.5 gives total_cost 500. The weight sum 0.5 gives a mean of 500 / 0.5 = 1000, and one
// person gives 500 per person. The median is of weighted row costs, 500. One row yields no
// confidence bounds.
TEST(AnnualCosts, OneRowCellWeighsItsCostByTheYearFraction) {
  const PanelFixture panel{{.panel_id = "full:a", .total_cost = 1000, .year_fraction = 0.5}};
  const auto rows = annual(panel);
  ASSERT_EQ(rows.size(), 1u);
  const AnnualCostRow& row = rows[0];
  EXPECT_EQ(row.cohort_type, "full");
  EXPECT_EQ(row.year, 2019);
  EXPECT_EQ(row.group, "non_scd");
  EXPECT_EQ(row.persons, 1u);
  EXPECT_EQ(row.person_years, 1u);
  EXPECT_EQ(row.total_cost, 500);
  EXPECT_EQ(row.mean_cost, 1000);
  EXPECT_EQ(row.mean_cost_per_person, 500);
  EXPECT_EQ(row.median_cost, 500);
  EXPECT_EQ(row.share_of_total, 1);
  EXPECT_FALSE(row.mean_cost_ci_low || row.mean_cost_ci_high || row.mean_cost_per_person_ci_low ||
               row.mean_cost_per_person_ci_high);
}

// With the default weight of 1, the sorted costs are 10, 20, 30 and 40, and the median averages
// the middle two: (20 + 30) / 2 = 25.
TEST(AnnualCosts, MedianOfACellTakesItsRowCosts) {
  const PanelFixture panel{{.panel_id = "full:a", .total_cost = 30},
                           {.panel_id = "full:b", .total_cost = 10},
                           {.panel_id = "full:c", .total_cost = 20},
                           {.panel_id = "full:d", .total_cost = 40}};
  const auto rows = annual(panel);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].median_cost, 25);
  EXPECT_EQ(rows[0].total_cost, 100);
  EXPECT_EQ(rows[0].persons, 4u);
}

// Adding two costs of 1.5e308 would overflow to infinity, so the median of an even count must be
// formed without that sum.
TEST(AnnualCosts, MedianOfTwoHugeCostsDoesNotOverflow) {
  const PanelFixture panel{{.panel_id = "full:a", .total_cost = 1.5e308},
                           {.panel_id = "full:b", .total_cost = 1.5e308}};
  const auto rows = annual(panel);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].median_cost, 1.5e308);
}

// Person-years count rows: 4. mean_cost_per_person is the total over persons: 4 / 2 = 2.
TEST(AnnualCosts, PersonsCountDistinctPanelIdTexts) {
  // A matched person in two pairs has two panel ids; two panel persons with
  // the same id text count once. Person-years count rows.
  const PanelFixture panel{
      {.cohort = kMatched, .panel_id = "matched:c1-001:control", .year = 2019, .total_cost = 1},
      {.cohort = kMatched, .panel_id = "matched:c2-001:control", .year = 2019, .total_cost = 1},
      {.cohort = kMatched, .panel_id = "matched:c1-001:control", .year = 2019, .total_cost = 1},
      {.cohort = kMatched,
       .panel_id = "matched:c1-001:control",
       .year = 2019,
       .total_cost = 1,
       .new_person = true},
  };
  const auto rows = annual(panel);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].persons, 2u);
  EXPECT_EQ(rows[0].person_years, 4u);
  EXPECT_EQ(rows[0].mean_cost_per_person, 2);
}

// The year total is 300 + 100 + 0.1 = 400.1, and rows come non_scd first, then scd.
TEST(AnnualCosts, SharesOfBothGroupsAddUpToOne) {
  const PanelFixture panel{{.panel_id = "full:a", .is_scd = true, .total_cost = 300},
                           {.panel_id = "full:b", .is_scd = false, .total_cost = 100},
                           {.panel_id = "full:c", .is_scd = false, .total_cost = 0.1}};
  const auto rows = annual(panel);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].group, "non_scd");
  EXPECT_EQ(rows[1].group, "scd");
  EXPECT_DOUBLE_EQ(rows[0].share_of_total + rows[1].share_of_total, 1);
  EXPECT_DOUBLE_EQ(rows[1].share_of_total, 300 / 400.1);
}

// In the second case the year's costs sum to −100 + 50 = −50, which is not positive, so both
// shares are 0.
TEST(AnnualCosts, SharesAreZeroWhenTheYearHasNoPositiveCost) {
  struct Case {
    const char* name;
    double scd_cost;
    double non_scd_cost;
  };
  for (const Case& c : {Case{"all zero", 0, 0}, Case{"negative total", -100, 50}}) {
    SCOPED_TRACE(c.name);
    const PanelFixture panel{{.panel_id = "full:a", .is_scd = true, .total_cost = c.scd_cost},
                             {.panel_id = "full:b", .total_cost = c.non_scd_cost}};
    const auto rows = annual(panel);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].share_of_total, 0);
    EXPECT_EQ(rows[1].share_of_total, 0);
    // The mean divides by the positive weight whatever the cost's sign.
    EXPECT_EQ(rows[1].mean_cost, c.scd_cost);
  }
}

// The row's weighted cost is 100 × 0 = 0, and a zero weight sum gives a mean of 0 instead of a
// division by zero.
TEST(AnnualCosts, ZeroWeightGivesZeroMeanNotAnInfinity) {
  const PanelFixture panel{{.panel_id = "full:a", .total_cost = 100, .year_fraction = 0}};
  const auto rows = annual(panel);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].mean_cost, 0);
  EXPECT_EQ(rows[0].total_cost, 0);
}

// A NaN total is still reported as total_cost; only the share falls back to 0.
TEST(AnnualCosts, NanCostGivesZeroShareAndNanSortsLastForTheMedian) {
  const PanelFixture panel{{.panel_id = "full:a", .total_cost = std::nan("")},
                           {.panel_id = "full:b", .total_cost = 4},
                           {.panel_id = "full:c", .total_cost = 2}};
  const auto rows = annual(panel);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(std::isnan(rows[0].total_cost));
  EXPECT_EQ(rows[0].share_of_total, 0);  // a NaN denominator is no positive one
  EXPECT_EQ(rows[0].median_cost, 4);     // 2, 4, NaN
}

// The share is the non_scd total 2 divided by the running sum 1, so shares are not clamped to one.
TEST(AnnualCosts, ShareDenominatorAddsRowCostsInInputOrder) {
  // 1e16 + 1 rounds back to 1e16, so the year's running sum is 1 while the
  // two groups' totals are 0 and 2.
  const PanelFixture panel{{.panel_id = "full:a", .is_scd = true, .total_cost = 1e16},
                           {.panel_id = "full:b", .total_cost = 1},
                           {.panel_id = "full:a2", .is_scd = true, .total_cost = -1e16},
                           {.panel_id = "full:b2", .total_cost = 1}};
  const auto rows = annual(panel);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].total_cost, 2);
  EXPECT_EQ(rows[0].share_of_total, 2);
}

// Ordering is by cohort type text, then year as a number (−5 before 2019), then group text.
TEST(AnnualCosts, RowsComeByCohortTypeYearAndGroup) {
  const PanelFixture panel{
      {.cohort = kMatched, .panel_id = "matched:x-001:case", .is_scd = true, .year = 2018},
      {.cohort = kMatched, .panel_id = "matched:x-001:control", .is_scd = false, .year = 2018},
      {.panel_id = "full:a", .is_scd = true, .year = 2020},
      {.panel_id = "full:a", .is_scd = true, .year = 2019},
      {.panel_id = "full:b", .is_scd = false, .year = 2020},
      {.panel_id = "full:c", .is_scd = false, .year = -5},
  };
  EXPECT_THAT(keys(annual(panel)),
              ::testing::ElementsAre("full/-5/non_scd", "full/2019/scd", "full/2020/non_scd",
                                     "full/2020/scd", "matched/2018/non_scd", "matched/2018/scd"));
}

// Follow-up year is the calendar year minus the index year. Here a gives 1 and 2, b gives 1 and c
// gives 1. The scd cell for year 1 then holds 10 + 30 = 40 over two persons, with median (10 + 30)
// / 2 = 20.
TEST(FollowupAnnualCosts, GroupsByYearsSinceIndex) {
  // Follow-up year 1 of two persons with different index years shares a cell.
  const PanelFixture panel{
      {.panel_id = "full:a", .is_scd = true, .year = 2016, .total_cost = 10, .index_year = 2015},
      {.panel_id = "full:a", .is_scd = true, .year = 2017, .total_cost = 20, .index_year = 2015},
      {.panel_id = "full:b", .is_scd = true, .year = 2019, .total_cost = 30, .index_year = 2018},
      {.panel_id = "full:c", .is_scd = false, .year = 2017, .total_cost = 40, .index_year = 2016},
  };
  const auto rows = followup(panel);
  EXPECT_THAT(keys(rows), ::testing::ElementsAre("full/1/non_scd", "full/1/scd", "full/2/scd"));
  EXPECT_EQ(rows[1].total_cost, 40);
  EXPECT_EQ(rows[1].persons, 2u);
  EXPECT_EQ(rows[1].median_cost, 20);
  // Shares are of the cohort type's follow-up year: 40 of 80, and 20 of 20.
  EXPECT_EQ(rows[0].share_of_total, 0.5);
  EXPECT_EQ(rows[1].share_of_total, 0.5);
  EXPECT_EQ(rows[2].share_of_total, 1);
}

// Sexes sort bytewise within each group: female, male, unknown. A share is of the year's group
// total: 60 / (10 + 30 + 60) = 0.6, and the single non_scd row takes 1.
TEST(AnnualSexCosts, SexesOrderBytewiseAndShareTheirGroupsCost) {
  const PanelFixture panel{
      {.panel_id = "full:a", .is_scd = true, .total_cost = 10, .sex = "unknown"},
      {.panel_id = "full:b", .is_scd = true, .total_cost = 30, .sex = "male"},
      {.panel_id = "full:c", .is_scd = true, .total_cost = 60, .sex = "female"},
      {.panel_id = "full:d", .is_scd = false, .total_cost = 5, .sex = "male"},
  };
  const auto rows = by_sex(panel);
  std::vector<std::pair<std::string, std::string>> order;
  for (const auto& row : rows) order.emplace_back(row.group, row.sex);
  EXPECT_THAT(order,
              ::testing::ElementsAre(std::pair{"non_scd", "male"}, std::pair{"scd", "female"},
                                     std::pair{"scd", "male"}, std::pair{"scd", "unknown"}));
  EXPECT_EQ(rows[0].share_of_total, 1);
  EXPECT_DOUBLE_EQ(rows[1].share_of_total + rows[2].share_of_total + rows[3].share_of_total, 1);
  EXPECT_EQ(rows[1].share_of_total, 0.6);
  EXPECT_EQ(rows[2].persons, 1u);
  // A cell of one row has no confidence bounds.
  EXPECT_FALSE(rows[3].mean_cost_ci_low || rows[3].mean_cost_per_person_ci_high);
}

}  // namespace
}  // namespace corvane

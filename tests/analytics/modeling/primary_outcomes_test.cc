/*
 * Tests the primary outcome rows: per matched member, an annual cost per person-year and a
 * discounted cumulative cost for each rate, averaged per exposure group into one annual row and
 * one row per rate. Helpers build matched rows with index year 2015 and settings holding only the
 * rates and the entry end year; the lower-level summary functions are tested on hand-filled
 * members.
 */
#include "analytics/modeling/primary_outcomes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "analytics/descriptive/panel_fixture.h"

namespace corvane {
namespace {

ModelSettings config_with(std::vector<double> rates, std::int32_t entry_end_year = 2020) {
  ModelSettings models;
  models.discount_rates = std::move(rates);
  models.cumulative_entry_end_year = entry_end_year;
  return models;
}

// The calendar year is 2015 plus the follow-up offset; fraction is the share of that year
// observed.
fixtures::FixtureRow matched(std::string id, bool scd, std::int32_t followup, double cost,
                             double fraction = 1) {
  return {.cohort = CohortType::Matched,
          .panel_id = std::move(id),
          .is_scd = scd,
          .year = 2015 + followup,
          .total_cost = cost,
          .year_fraction = fraction,
          .index_year = 2015};
}

// The case has three full years at 100, the control one half year at 200. The annual value is
// fraction-weighted cost over observed time, 300 / 3 = 100 and 100 / 0.5 = 200, so diff is −100
// and ratio 0.5. The cumulative cost sums cost times fraction, each year divided by 1.05 to the
// follow-up: 100 + 95.24 + 90.70 ≈ 285.94.
TEST(PrimaryOutcomes, DiscountsEachMembersYearsAndAveragesPerGroup) {
  fixtures::PanelFixture panel{
      matched("matched:a:case", true, 0, 100), matched("matched:a:case", true, 1, 100),
      matched("matched:a:case", true, 2, 100), matched("matched:a:control", false, 0, 200, 0.5)};
  const auto rows = build_primary_outcomes(panel.rows(), config_with({0.0, 0.05}));
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows[0].endpoint, "annual_mean_cost_per_person_year");
  EXPECT_FALSE(rows[0].discount_rate);
  EXPECT_EQ(rows[0].scd_value, 100);
  EXPECT_EQ(rows[0].non_scd_value, 200);  // the fraction-weighted cost over the fraction
  EXPECT_EQ(rows[0].diff, -100);
  EXPECT_EQ(rows[0].ratio, 0.5);
  EXPECT_EQ(rows[1].endpoint, "cumulative_10y_mean_cost");
  EXPECT_EQ(rows[1].discount_rate, 0.0);
  EXPECT_EQ(rows[1].scd_value, 300);
  EXPECT_EQ(rows[1].non_scd_value, 100);
  EXPECT_EQ(rows[2].discount_rate, 0.05);
  EXPECT_NEAR(rows[2].scd_value, 285.94, 0.005);
  // The sum starts at -0.0 and adds the years in order, and must match to the bit.
  EXPECT_EQ(rows[2].scd_value, -0.0 + 100 / std::pow(1.05, 0.0) + 100 / std::pow(1.05, 1.0) +
                                   100 / std::pow(1.05, 2.0));
  for (const PrimaryOutcomeRow& row : rows) {
    EXPECT_EQ(row.scd_n_persons, 1U);
    EXPECT_EQ(row.non_scd_n_persons, 1U);
    EXPECT_EQ(row.scd_observed_person_years, 3);
    EXPECT_EQ(row.non_scd_observed_person_years, 0.5);
    EXPECT_EQ(row.scd_partial_year_share, 0);
    EXPECT_EQ(row.non_scd_partial_year_share, 1);
  }
}

// Rows outside the matched cohort are ignored; with only one group present the other group's value
// and the ratio are 0 rather than NaN.
TEST(PrimaryOutcomes, OnlyMatchedRowsWithinTheEntryWindowCount) {
  fixtures::PanelFixture panel{
      {.cohort = CohortType::Full, .panel_id = "full:x", .is_scd = true, .total_cost = 7},
      matched("matched:late:case", true, 0, 50)};
  // The matched member's index year 2015 lies after the window's end.
  EXPECT_TRUE(build_primary_outcomes(panel.rows(), config_with({0.0}, 2014)).empty());
  const auto rows = build_primary_outcomes(panel.rows(), config_with({0.0, 0.03, 0.05}));
  ASSERT_EQ(rows.size(), 4U);
  // Only SCD members: the other group is all zeros and the ratio 0.
  EXPECT_EQ(rows[0].scd_value, 50);
  EXPECT_EQ(rows[0].non_scd_value, 0);
  EXPECT_EQ(rows[0].ratio, 0);
  EXPECT_EQ(rows[0].diff, 50);
  EXPECT_EQ(rows[0].non_scd_n_persons, 0U);
  EXPECT_EQ(rows[0].non_scd_partial_year_share, 0);
}

// Each matched panel id is a member of its own, so three pairs count three cases and three
// controls; the ratio is 10 / 5 = 2.
TEST(PrimaryOutcomes, ACaseMatchedThreeTimesCountsThreeTimes) {
  fixtures::PanelFixture panel;
  for (const char* pair : {"p-001", "p-002", "p-003"}) {
    panel.add(matched(std::string("matched:") + pair + ":case", true, 0, 10));
    panel.add(matched(std::string("matched:") + pair + ":control", false, 0, 5));
  }
  // With no rates only the annual row is built.
  const auto rows = build_primary_outcomes(panel.rows(), config_with({}));
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0].scd_n_persons, 3U);
  EXPECT_EQ(rows[0].non_scd_n_persons, 3U);
  EXPECT_EQ(rows[0].ratio, 2);
}

// The second member, whose annual cost is left unset, is left out of the annual mean, so it is 40,
// not 20, while the cumulative mean takes both: (10 + 30) / 2 = 20. The partial-year share pools
// rows, 1 of 4 giving 0.25, and an empty group gives zeros sized to the rate count.
TEST(PrimaryOutcomes, MemberWithoutObservedTimeIsLeftOutOfTheAnnualMeanOnly) {
  std::vector<PersonOutcomeSummary> members(2);
  members[0].is_scd = true;
  members[0].annual_cost_per_person_year = 40;
  members[0].discounted_cumulative_costs = {10};
  members[0].rows = 2;
  members[0].partial_year_rows = 1;
  members[1].is_scd = true;
  members[1].discounted_cumulative_costs = {30};
  members[1].rows = 2;
  const GroupOutcomeSummary scd = summarize_group_outcomes(members, true, 1);
  EXPECT_EQ(scd.n_persons, 2U);
  EXPECT_EQ(scd.mean_annual_cost_per_person_year, 40);
  EXPECT_EQ(scd.cumulative_means, std::vector<double>{20});
  EXPECT_EQ(scd.partial_year_share, 0.25);
  const GroupOutcomeSummary none = summarize_group_outcomes(members, false, 2);
  EXPECT_EQ(none.n_persons, 0U);
  EXPECT_EQ(none.cumulative_means, (std::vector<double>{0, 0}));
  EXPECT_EQ(none.mean_annual_cost_per_person_year, 0);
}

// The cursor walks the groups, skipping empty ones: the first call passes group 0, returns group
// 1's summary and leaves the cursor at 2; the next finds only the empty group 2 and returns
// nothing.
TEST(PrimaryOutcomes, SummariesSkipGroupsWithoutRows) {
  fixtures::PanelFixture panel{matched("matched:a:case", true, 0, 1)};
  PanelIdGroups groups;
  groups.groups = {{}, {0}, {}};
  std::size_t cursor = 0;
  const std::vector<double> rates;
  ASSERT_TRUE(next_person_outcome_summary(panel.rows(), groups, cursor, rates));
  EXPECT_EQ(cursor, 2U);
  EXPECT_FALSE(next_person_outcome_summary(panel.rows(), groups, cursor, rates));
}

}  // namespace
}  // namespace corvane

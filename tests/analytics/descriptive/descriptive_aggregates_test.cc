/*
 * Checks the build that turns a person-year panel into every descriptive list: an empty panel
 * gives empty lists, and a small panel of both cohort types gives lists of known sizes and values.
 * It also checks the log line, which reports six of the list sizes with thousands separators, and
 * pins each row type's column names in declared order.
 */
#include "analytics/descriptive/descriptive_aggregates.h"

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analytics/descriptive/panel_fixture.h"

namespace corvane {
namespace {

using fixtures::PanelFixture;

// Unpacks the row type's columns tuple and collects each column's name, in tuple order.
template <typename Row>
std::vector<std::string_view> column_names() {
  return std::apply(
      [](const auto&... column) { return std::vector<std::string_view>{column.name...}; },
      Row::columns);
}

TEST(DescriptiveAggregates, EmptyPanelGivesEmptyLists) {
  const DescriptiveAggregates aggregates = build_descriptive_aggregates({});
  EXPECT_TRUE(aggregates.annual_by_scd.empty());
  EXPECT_TRUE(aggregates.followup_annual_by_scd.empty());
  EXPECT_TRUE(aggregates.component_by_scd.empty());
  EXPECT_TRUE(aggregates.ageband_by_scd.empty());
  EXPECT_TRUE(aggregates.annual_sex_by_scd.empty());
  EXPECT_TRUE(aggregates.gap_by_scd.empty());
  EXPECT_TRUE(aggregates.component_gap_by_scd.empty());
  EXPECT_EQ(descriptive_aggregates_log_line(aggregates),
            "built descriptive aggregates: annual=0 component=0 ageband=0 annual_sex=0 gaps=0 "
            "component_gaps=0");
}

TEST(DescriptiveAggregates, LogLineCountsCarryThousandsSeparators) {
  DescriptiveAggregates aggregates;
  // Default rows are enough, since the log line reads only list sizes.
  aggregates.annual_by_scd.resize(1234);
  aggregates.followup_annual_by_scd.resize(5);  // not logged
  aggregates.component_by_scd.resize(999);
  aggregates.ageband_by_scd.resize(1000);
  // Commas group digits by three from the right: 100000 prints as 100,000, while 999 prints bare.
  aggregates.annual_sex_by_scd.resize(100000);
  aggregates.gap_by_scd.resize(3);
  aggregates.component_gap_by_scd.resize(12345);
  EXPECT_EQ(descriptive_aggregates_log_line(aggregates),
            "built descriptive aggregates: annual=1,234 component=999 ageband=1,000 "
            "annual_sex=100,000 gaps=3 component_gaps=12,345");
}

TEST(DescriptiveAggregates, BuildsEveryListFromBothCohortTypes) {
  // Two full persons over two years and one matched pair in one year; the
  // matched rows come after the full ones, as the panel hands them on.
  const PanelFixture panel{
      {.panel_id = "full:a", .is_scd = true, .year = 2019, .total_cost = 300, .lpr_cost = 300},
      {.panel_id = "full:a", .is_scd = true, .year = 2020, .total_cost = 50, .lpr_cost = 50},
      {.panel_id = "full:b",
       .is_scd = false,
       .year = 2019,
       .total_cost = 100,
       .sex = "male",
       .lmdb_cost = 100},
      {.cohort = CohortType::Matched,
       .panel_id = "matched:a-001:case",
       .is_scd = true,
       .year = 2019,
       .total_cost = 300,
       .lpr_cost = 300},
      {.cohort = CohortType::Matched,
       .panel_id = "matched:a-001:control",
       .is_scd = false,
       .year = 2019,
       .total_cost = 100,
       .sex = "male",
       .lmdb_cost = 100},
  };
  const DescriptiveAggregates aggregates = build_descriptive_aggregates(panel.rows());
  // Annual cells: full 2019 scd and non_scd, full 2020 scd, matched 2019 non_scd and scd.
  EXPECT_EQ(aggregates.annual_by_scd.size(), 5u);
  EXPECT_EQ(aggregates.followup_annual_by_scd.size(), 5u);  // follow-up years 4 and 5
  // Four components for each of the five annual cells.
  EXPECT_EQ(aggregates.component_by_scd.size(), 20u);
  // Every row keeps the default age band and each cell holds one sex, so both lists have one row
  // per annual cell.
  EXPECT_EQ(aggregates.ageband_by_scd.size(), 5u);
  EXPECT_EQ(aggregates.annual_sex_by_scd.size(), 5u);
  // 2020 of the full cohort has no "non_scd" row, so no gaps.
  EXPECT_EQ(aggregates.gap_by_scd.size(), 6u);
  // Component gaps need only an scd row, so full 2020 adds its four components to the four of each
  // cohort-year with both groups.
  EXPECT_EQ(aggregates.component_gap_by_scd.size(), 12u);
  EXPECT_EQ(aggregates.gap_by_scd[0].cohort_type, "full");
  // Full 2019 total costs: scd 300 over non_scd 100.
  EXPECT_EQ(aggregates.gap_by_scd[0].ratio, 3);
  EXPECT_EQ(aggregates.gap_by_scd[3].cohort_type, "matched");
  // Matched rows sort after full ones, and scd after non_scd within a year.
  EXPECT_EQ(aggregates.annual_by_scd.back().cohort_type, "matched");
  EXPECT_EQ(aggregates.annual_by_scd.back().group, "scd");
  // Matched 2019 scd share: 300 of the 400 cohort-year total.
  EXPECT_EQ(aggregates.annual_by_scd.back().share_of_total, 0.75);
  EXPECT_EQ(descriptive_aggregates_log_line(aggregates),
            "built descriptive aggregates: annual=5 component=20 ageband=5 annual_sex=5 gaps=6 "
            "component_gaps=12");
}

TEST(DescriptiveAggregates, RowTypesDeclareTheirColumnsInOrder) {
  const std::vector<std::string_view> interval = {"mean_cost_ci_low", "mean_cost_ci_high",
                                                  "mean_cost_per_person_ci_low",
                                                  "mean_cost_per_person_ci_high"};
  std::vector<std::string_view> annual = {
      "cohort_type",  "year",          "group",     "persons",
      "person_years", "total_cost",    "mean_cost", "mean_cost_per_person",
      "median_cost",  "share_of_total"};
  annual.insert(annual.end(), interval.begin(), interval.end());
  EXPECT_EQ(column_names<AnnualCostRow>(), annual);

  std::vector<std::string_view> by_sex = annual;
  // The sex list has the annual columns with sex placed after group.
  by_sex.insert(by_sex.begin() + 3, "sex");
  EXPECT_EQ(column_names<AnnualSexCostRow>(), by_sex);

  EXPECT_THAT(column_names<ComponentCostRow>(),
              ::testing::ElementsAre("cohort_type", "year", "group", "component", "total_cost",
                                     "share_of_group", "mean_cost"));
  EXPECT_THAT(column_names<AgeBandCostRow>(),
              ::testing::ElementsAre("cohort_type", "year", "group", "age_band", "person_years",
                                     "total_cost", "mean_cost"));
  EXPECT_THAT(column_names<GapRow>(),
              ::testing::ElementsAre("cohort_type", "year", "metric", "scd_value", "non_scd_value",
                                     "diff", "ratio"));
  EXPECT_THAT(column_names<ComponentGapRow>(),
              ::testing::ElementsAre("cohort_type", "year", "component", "scd_total",
                                     "non_scd_total", "diff", "ratio"));
}

}  // namespace
}  // namespace corvane

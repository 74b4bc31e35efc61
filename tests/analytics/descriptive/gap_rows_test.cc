/*
 * Checks the gap lists that set scd against non_scd values per cohort and year: annual gaps for
 * total cost and two mean costs, and component gaps per component text. The tests fix which rows
 * are left out, the output order, diff and ratio values, and the ratio's guard on a zero non_scd
 * value.
 */
#include "analytics/descriptive/gap_rows.h"

#include <cmath>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane {
namespace {

// Only the fields the gap rows read are set; the rest keep their defaults.
AnnualCostRow annual_row(std::string cohort, int year, std::string group, double total,
                         double mean = 0, double per_person = 0) {
  AnnualCostRow row;
  row.cohort_type = std::move(cohort);
  row.year = year;
  row.group = std::move(group);
  row.total_cost = total;
  row.mean_cost = mean;
  row.mean_cost_per_person = per_person;
  return row;
}

ComponentCostRow component_row(std::string cohort, int year, std::string group,
                               std::string component, double total) {
  ComponentCostRow row;
  row.cohort_type = std::move(cohort);
  row.year = year;
  row.group = std::move(group);
  row.component = std::move(component);
  row.total_cost = total;
  return row;
}

TEST(GapRows, ThreeMetricsPerYearWithBothGroups) {
  const std::vector<AnnualCostRow> annual = {
      annual_row("full", 2019, "non_scd", 100, 10, 50),
      annual_row("full", 2019, "scd", 300, 0, -4),
      annual_row("full", 2020, "scd", 7),          // no "non_scd" row: no gap
      annual_row("full", 2021, "non_scd", 7),      // no "scd" row: no gap
      annual_row("matched", 2018, "non_scd", -2),  // negative values divide
      annual_row("matched", 2018, "scd", 6),
  };
  const auto gaps = build_gap_by_scd(annual);
  // Only full 2019 and matched 2018 hold both groups, giving three metrics each.
  ASSERT_EQ(gaps.size(), 6u);
  std::vector<std::string> order;
  for (const auto& gap : gaps) {
    order.push_back(gap.cohort_type + "/" + std::to_string(gap.year) + "/" + gap.metric);
  }
  EXPECT_THAT(order,
              ::testing::ElementsAre("full/2019/total_cost", "full/2019/mean_cost_per_person_year",
                                     "full/2019/mean_cost_per_person", "matched/2018/total_cost",
                                     "matched/2018/mean_cost_per_person_year",
                                     "matched/2018/mean_cost_per_person"));
  EXPECT_EQ(gaps[0].scd_value, 300);
  EXPECT_EQ(gaps[0].non_scd_value, 100);
  // diff is scd minus non_scd: 300 - 100 = 200; the ratio is 300 / 100 = 3.
  EXPECT_EQ(gaps[0].diff, 200);
  EXPECT_EQ(gaps[0].ratio, 3);
  // Mean cost per person-year: scd 0 against non_scd 10.
  EXPECT_EQ(gaps[1].diff, -10);
  EXPECT_EQ(gaps[1].ratio, 0);
  // Per-person mean: -4 over 50.
  EXPECT_EQ(gaps[2].ratio, -4.0 / 50);
  // Matched totals: 6 / -2.
  EXPECT_EQ(gaps[3].ratio, -3);
  // Both mean costs are 0: a zero non-scd value gives ratio 0.
  EXPECT_EQ(gaps[4].ratio, 0);
}

TEST(GapRows, RatioGuardsOnlyAnExactZero) {
  struct Case {
    double scd;
    double non_scd;
    double ratio;
  };
  // -0.0 equals zero and is guarded like 0; two negatives divide to 2; a zero scd value over 4
  // gives 0.
  for (const Case& c : {Case{5, 0, 0}, Case{5, -0.0, 0}, Case{-6, -3, 2}, Case{0, 4, 0}}) {
    const auto gaps = build_gap_by_scd(
        {annual_row("full", 2019, "non_scd", c.non_scd), annual_row("full", 2019, "scd", c.scd)});
    ASSERT_EQ(gaps.size(), 3u);
    EXPECT_EQ(gaps[0].ratio, c.ratio) << c.scd << " / " << c.non_scd;
  }
  // NaN does not equal zero, so the division runs and the ratio is NaN.
  const auto nan_gaps = build_gap_by_scd(
      {annual_row("full", 2019, "non_scd", std::nan("")), annual_row("full", 2019, "scd", 1)});
  EXPECT_TRUE(std::isnan(nan_gaps[0].ratio));
}

TEST(ComponentGapRows, ComponentsByTextAndMissingNonScdCountsAsZero) {
  const std::vector<ComponentCostRow> components = {
      component_row("full", 2019, "non_scd", "lpr", 10),
      component_row("full", 2019, "non_scd", "lmdb", 0),
      component_row("full", 2019, "non_scd", "primary_care", 4),
      component_row("full", 2019, "non_scd", "hospital_drugs", 1),
      component_row("full", 2019, "scd", "lpr", 30),
      component_row("full", 2019, "scd", "lmdb", 5),
      component_row("full", 2019, "scd", "primary_care", 2),
      component_row("full", 2019, "scd", "hospital_drugs", 1),
      component_row("full", 2020, "non_scd", "lpr", 9),  // only non-scd: no row
      component_row("matched", 2018, "scd", "lpr", 8),
  };
  // Within a cohort-year components come in text order; a non_scd total of 0, given or missing,
  // gives ratio 0.
  const auto gaps = build_component_gap_by_scd(components);
  std::vector<std::string> order;
  for (const auto& gap : gaps) {
    order.push_back(gap.cohort_type + "/" + std::to_string(gap.year) + "/" + gap.component);
  }
  EXPECT_THAT(order,
              ::testing::ElementsAre("full/2019/hospital_drugs", "full/2019/lmdb", "full/2019/lpr",
                                     "full/2019/primary_care", "matched/2018/lpr"));
  EXPECT_EQ(gaps[1].ratio, 0);  // lmdb: non-scd total 0
  EXPECT_EQ(gaps[2].diff, 20);
  // lpr: 30 - 10 = 20 and 30 / 10 = 3; primary care below is 2 / 4 = 0.5.
  EXPECT_EQ(gaps[2].ratio, 3);
  EXPECT_EQ(gaps[3].ratio, 0.5);
  EXPECT_EQ(gaps[4].non_scd_total, 0);
  EXPECT_EQ(gaps[4].diff, 8);
  EXPECT_EQ(gaps[4].ratio, 0);
}

}  // namespace
}  // namespace corvane

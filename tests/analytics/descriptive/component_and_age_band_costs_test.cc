/*
 * Tests the per-component cost table, which splits each annual cell into four components measured
 * against that cell, and the age-band cost table. The component builder takes the panel rows
 * together with the annual rows built from them. The tests check row order, weighted totals and
 * means, shares that sum to one, all-zero and missing-annual cases, and zero weights.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "analytics/descriptive/age_band_costs.h"
#include "analytics/descriptive/annual_costs.h"
#include "analytics/descriptive/component_costs.h"
#include "analytics/descriptive/panel_fixture.h"

namespace corvane {
namespace {

using fixtures::PanelFixture;

// Component shares are taken against these annual rows, so the annual table is built first from
// the same panel.
std::vector<ComponentCostRow> components(const PanelFixture& panel) {
  const auto annual = build_annual_by_scd(panel.rows(), PanelIdNumbers(panel.rows()));
  return build_component_by_scd(panel.rows(), annual);
}

// Each key gets the four components in the same fixed order. Keys sort as in the annual table, and
// the matched row takes the default year 2019.
TEST(ComponentCosts, FourComponentsPerKeyInFixedOrder) {
  const PanelFixture panel{
      {.cohort = CohortType::Matched, .panel_id = "matched:x-001:case", .is_scd = true},
      {.panel_id = "full:a", .is_scd = true, .year = 2020},
      {.panel_id = "full:b", .is_scd = false, .year = 2020},
  };
  std::vector<std::string> order;
  for (const auto& row : components(panel)) {
    order.push_back(row.cohort_type + "/" + std::to_string(row.year) + "/" + row.group + "/" +
                    row.component);
  }
  EXPECT_THAT(order,
              ::testing::ElementsAre(
                  "full/2020/non_scd/lpr", "full/2020/non_scd/lmdb",
                  "full/2020/non_scd/primary_care", "full/2020/non_scd/hospital_drugs",
                  "full/2020/scd/lpr", "full/2020/scd/lmdb", "full/2020/scd/primary_care",
                  "full/2020/scd/hospital_drugs", "matched/2019/scd/lpr", "matched/2019/scd/lmdb",
                  "matched/2019/scd/primary_care", "matched/2019/scd/hospital_drugs"));
}

// Component costs are weighted like the annual ones: lpr gives 40 × 0.25 + 1 × 1 = 11, over a
// weight sum of 1.25. The four weighted totals, 11 + 9.5 + 8 + 13.5 = 42, equal the annual total
// 100 × 0.25 + 17, so the component means add up to the annual mean of 42 / 1.25.
TEST(ComponentCosts, SharesAndMeansAddUpToTheAnnualFigures) {
  const PanelFixture panel{
      {.panel_id = "full:a",
       .total_cost = 100,
       .year_fraction = 0.25,
       .lpr_cost = 40,
       .lmdb_cost = 30,
       .primary_care_cost = 20,
       .hospital_drug_cost = 10},
      {.panel_id = "full:b",
       .total_cost = 17,
       .year_fraction = 1,
       .lpr_cost = 1,
       .lmdb_cost = 2,
       .primary_care_cost = 3,
       .hospital_drug_cost = 11},
  };
  const auto annual = build_annual_by_scd(panel.rows(), PanelIdNumbers(panel.rows()));
  const auto rows = build_component_by_scd(panel.rows(), annual);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].total_cost, 40 * 0.25 + 1);
  EXPECT_EQ(rows[0].mean_cost, 11 / 1.25);
  double shares = 0;
  double means = 0;
  for (const auto& row : rows) {
    shares += row.share_of_group;
    means += row.mean_cost;
  }
  EXPECT_DOUBLE_EQ(shares, 1);
  EXPECT_DOUBLE_EQ(means, annual[0].mean_cost);
}

// A key with no cost still gets all four rows, each with a zero share instead of a division by
// zero.
TEST(ComponentCosts, ZeroCostRowsStillGiveFourZeroRows) {
  const PanelFixture panel{{.panel_id = "full:a", .is_scd = true}};
  const auto rows = components(panel);
  ASSERT_EQ(rows.size(), 4u);
  for (const auto& row : rows) {
    EXPECT_EQ(row.group, "scd");
    EXPECT_EQ(row.total_cost, 0);
    EXPECT_EQ(row.share_of_group, 0);
    EXPECT_EQ(row.mean_cost, 0);
  }
}

// With no annual rows the share falls back to 0, while the component's total and mean are still
// computed from the panel.
TEST(ComponentCosts, MissingAnnualRowGivesZeroShare) {
  const PanelFixture panel{{.panel_id = "full:a", .total_cost = 5, .lpr_cost = 5}};
  const auto rows = build_component_by_scd(panel.rows(), {});
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].total_cost, 5);
  EXPECT_EQ(rows[0].share_of_group, 0);
  EXPECT_EQ(rows[0].mean_cost, 5);
}

// Band labels sort as text, so "12-17" and "18+" come before "6-11". The 0-5 non_scd cell weighs
// 100 × 0.5 + 20 × 0.5 = 60 over a weight of 1, giving a mean of 60, and counts 2 rows as
// person-years.
TEST(AgeBandCosts, BandsOrderByTextAndSumTheirRows) {
  const PanelFixture panel{
      {.panel_id = "full:a", .total_cost = 10, .age_band = AgeBand::Missing},
      {.panel_id = "full:b", .total_cost = 10, .age_band = AgeBand::Age6To11},
      {.panel_id = "full:c", .total_cost = 10, .age_band = AgeBand::Age18Plus},
      {.panel_id = "full:d", .total_cost = 10, .age_band = AgeBand::Age12To17},
      {.panel_id = "full:e", .total_cost = 100, .year_fraction = 0.5, .age_band = AgeBand::Age0To5},
      {.panel_id = "full:f", .total_cost = 20, .year_fraction = 0.5, .age_band = AgeBand::Age0To5},
      {.panel_id = "full:g", .is_scd = true, .total_cost = 1, .age_band = AgeBand::Age0To5},
  };
  const auto rows = build_ageband_by_scd(panel.rows());
  std::vector<std::string> order;
  for (const auto& row : rows) order.push_back(row.group + "/" + row.age_band);
  EXPECT_THAT(order, ::testing::ElementsAre("non_scd/0-5", "non_scd/12-17", "non_scd/18+",
                                            "non_scd/6-11", "non_scd/missing", "scd/0-5"));
  EXPECT_EQ(rows[0].person_years, 2u);
  EXPECT_EQ(rows[0].total_cost, 60);
  EXPECT_EQ(rows[0].mean_cost, 60);
  EXPECT_EQ(rows[5].person_years, 1u);
}

// A zero weight sum gives a mean of 0 rather than a division by zero.
TEST(AgeBandCosts, ZeroWeightGivesZeroMean) {
  const PanelFixture panel{{.panel_id = "full:a", .total_cost = 10, .year_fraction = 0}};
  const auto rows = build_ageband_by_scd(panel.rows());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].mean_cost, 0);
}

}  // namespace
}  // namespace corvane

#include "analytics/modeling/cost_cap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "analytics/descriptive/panel_fixture.h"

namespace corvane {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A matched panel with one row per cost, in the order given.
void add_costs(fixtures::PanelFixture& panel, const std::vector<double>& costs) {
  for (std::size_t i = 0; i < costs.size(); ++i) {
    panel.add({.cohort = CohortType::Matched,
               .panel_id = "matched:p" + std::to_string(i),
               .total_cost = costs[i]});
  }
}

TEST(CostCapIndex, RoundsHalvesAwayFromZeroAndStaysInRange) {
  const std::pair<std::size_t, std::size_t> cases[] = {
      {0, 0},      {1, 0},
      {2, 1},                   // 0.99 rounds up to the last row
      {51, 50},                 // 49.5 rounds away from zero: still the last
      {52, 50},                 // 50.49: the second-largest
      {101, 99},   {151, 149},  // 148.5 rounds up
      {1000, 989}, {1'000'000, 989'999},
  };
  for (const auto& [n, expected] : cases) EXPECT_EQ(cost_cap_index(n), expected) << n;
}

TEST(CostCap, IsTheCostAtTheIndexOfTheAscendingCosts) {
  struct Case {
    std::size_t n;
    double expected;
  };
  // Costs 1..n in descending order, so the sort matters.
  for (const Case& c : {Case{1, 1}, Case{51, 51}, Case{52, 51}, Case{1000, 990}}) {
    fixtures::PanelFixture panel;
    std::vector<double> costs;
    for (std::size_t i = c.n; i >= 1; --i) costs.push_back(static_cast<double>(i));
    add_costs(panel, costs);
    EXPECT_EQ(cost_cap(panel.rows()), c.expected) << c.n;
  }
}

TEST(CostCap, NaNCostsSortAfterEveryNumber) {
  // 52 rows, NaN placed first; the cap is at index 50. With 50 numbers it
  // falls on the first NaN after them, with 51 numbers on the largest number.
  std::vector<double> costs = {kNaN, kNaN};
  for (int i = 49; i >= 0; --i) costs.push_back(i);
  fixtures::PanelFixture with_two_nan;
  add_costs(with_two_nan, costs);
  EXPECT_TRUE(std::isnan(cost_cap(with_two_nan.rows())));

  costs[1] = 3;
  fixtures::PanelFixture with_one_nan;
  add_costs(with_one_nan, costs);
  EXPECT_EQ(cost_cap(with_one_nan.rows()), 49);

  fixtures::PanelFixture infinities;
  add_costs(infinities,
            {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 0});
  EXPECT_EQ(cost_cap(infinities.rows()), std::numeric_limits<double>::infinity());
}

TEST(CostCap, NoRowsGiveNaN) { EXPECT_TRUE(std::isnan(cost_cap({}))); }

}  // namespace
}  // namespace corvane

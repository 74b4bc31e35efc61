/*
 * Checks the diagnostics row computed for one outcome's inputs: counts of finite, non-finite,
 * negative, zero and positive values, shares, mean, standard deviation, range and distinct values.
 * A helper builds a panel from a list of total costs read through outcome_total_cost, so each test
 * states only the values and the expected row.
 */
#include "analytics/modeling/outcome_input_diagnostics.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "analytics/descriptive/panel_fixture.h"

namespace corvane {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Only total_cost is set per row; the labels are "annual", no component and no rate.
ModelInputDiagnosticsRow diagnose(const std::vector<double>& costs) {
  fixtures::PanelFixture panel;
  for (double cost : costs) panel.add({.total_cost = cost});
  return outcome_input_diagnostics(panel.rows(), outcome_total_cost, "annual", std::nullopt,
                                   std::nullopt);
}

TEST(OutcomeInputDiagnostics, CountsSharesAndMomentsOfMixedValues) {
  // The standard deviation divides by n: squared deviations from 0.5 sum to 9, and 9 / 4 = 2.25
  // has root 1.5, where dividing by n − 1 would give about 1.73.
  const ModelInputDiagnosticsRow row = diagnose({-1, 0, 0, 3});
  EXPECT_EQ(row.n_rows, 4U);
  EXPECT_EQ(row.n_finite, 4U);
  EXPECT_EQ(row.n_non_finite, 0U);
  EXPECT_EQ(row.n_negative, 1U);
  EXPECT_EQ(row.n_zero, 2U);
  EXPECT_EQ(row.n_positive, 1U);
  EXPECT_EQ(row.positive_share, 0.25);
  EXPECT_EQ(row.zero_share, 0.5);
  EXPECT_EQ(row.mean_outcome, 0.5);
  EXPECT_EQ(row.sd_outcome, 1.5);
  EXPECT_EQ(row.min_outcome, -1);
  EXPECT_EQ(row.max_outcome, 3);
  EXPECT_EQ(row.n_unique_values, 3U);
}

// With no finite value, counts and shares are 0 rather than NaN, while mean, deviation, minimum
// and maximum are NaN.
TEST(OutcomeInputDiagnostics, NoFiniteValueGivesZerosAndNaN) {
  for (const std::vector<double>& costs : {std::vector<double>{}, {kNaN, kInf, -kInf}}) {
    const ModelInputDiagnosticsRow row = diagnose(costs);
    EXPECT_EQ(row.n_rows, costs.size());
    EXPECT_EQ(row.n_finite, 0U);
    EXPECT_EQ(row.n_non_finite, costs.size());
    EXPECT_EQ(row.n_negative + row.n_zero + row.n_positive + row.n_unique_values, 0U);
    EXPECT_EQ(row.positive_share, 0.0);
    EXPECT_EQ(row.zero_share, 0.0);
    EXPECT_TRUE(std::isnan(row.mean_outcome));
    EXPECT_TRUE(std::isnan(row.sd_outcome));
    EXPECT_TRUE(std::isnan(row.min_outcome));
    EXPECT_TRUE(std::isnan(row.max_outcome));
  }
}

TEST(OutcomeInputDiagnostics, ZeroAndNegativeZeroAreTwoValues) {
  const ModelInputDiagnosticsRow row = diagnose({0.0, -0.0});
  EXPECT_EQ(row.n_zero, 2U);
  EXPECT_EQ(row.n_unique_values, 2U);
  // All negative zero: the sum starts at -0.0, so the mean keeps the sign.
  EXPECT_TRUE(std::signbit(diagnose({-0.0, -0.0}).mean_outcome));
}

// Moments and range use the finite values only, so one finite value is its own mean and range with
// a deviation of 0.
TEST(OutcomeInputDiagnostics, OneFiniteValueAmongNonFinite) {
  const ModelInputDiagnosticsRow row = diagnose({kNaN, 5.0, kInf});
  EXPECT_EQ(row.n_finite, 1U);
  EXPECT_EQ(row.n_non_finite, 2U);
  EXPECT_EQ(row.mean_outcome, 5);
  EXPECT_EQ(row.sd_outcome, 0);
  EXPECT_EQ(row.min_outcome, 5);
  EXPECT_EQ(row.max_outcome, 5);
  EXPECT_EQ(row.n_unique_values, 1U);
}

TEST(OutcomeInputDiagnostics, SumsRunInRowOrder) {
  // 1e16 + 1 + 1 in row order loses both ones; a pairwise sum would keep them.
  const ModelInputDiagnosticsRow row = diagnose({1e16, 1, 1});
  EXPECT_EQ(row.mean_outcome, 1e16 / 3);
}

TEST(OutcomeInputDiagnostics, CarriesLabelsAndReadsTheAccessor) {
  // Both rows total 9, so only reading lpr_cost through the accessor yields one negative and a
  // minimum of -2.
  fixtures::PanelFixture panel{{.lpr_cost = -2, .hospital_drug_cost = 11},
                               {.lpr_cost = 4, .hospital_drug_cost = 5}};  // both total 9
  const ModelInputDiagnosticsRow row =
      outcome_input_diagnostics(panel.rows(), outcome_lpr_cost, "component", "lpr", 0.03);
  EXPECT_EQ(row.endpoint, "component");
  EXPECT_EQ(row.component, "lpr");
  EXPECT_EQ(row.discount_rate, 0.03);
  EXPECT_EQ(row.n_negative, 1U);  // not clamped here
  EXPECT_EQ(row.min_outcome, -2);
}

}  // namespace
}  // namespace corvane

// The modeling stage's point estimates against R (tools/r-reference/reference.R,
// the "panel." values): the seeded datasets turned into panel rows and fitted
// through fit_models_for_outcome.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analytics/descriptive/panel_fixture.h"
#include "analytics/modeling/outcome_model_fit.h"
#include "reference_support.h"

namespace corvane {
namespace {

namespace reference = hurdlekit::testing;

constexpr double kTolerance = 1e-8;
// lm has no ridge; the 1e-4 ridge of the program's log-normal fit moves the
// estimate by about that much.
constexpr double kLmTolerance = 1e-4;

double reference_value(const std::string& key) {
  const auto& values = reference::reference_values();
  const auto it = values.find(key);
  if (it == values.end()) throw std::runtime_error("no reference value " + key);
  return it->second(0, 0);
}

double relative(double actual, double expected) {
  return std::abs(actual - expected) / std::abs(expected);
}

// Exposure as the group, x2 as the follow-up year, male as the sex, y as the cost.
void add_dataset_rows(fixtures::PanelFixture& panel, const reference::Dataset& data) {
  for (Eigen::Index i = 0; i < data.design.rows(); ++i) {
    panel.add({.cohort = CohortType::Matched,
               .panel_id = "matched:" + std::to_string(i),
               .is_scd = data.design(i, 1) == 1.0,
               .year = 2010 + static_cast<std::int32_t>(data.design(i, 2)),
               .total_cost = data.outcome(i),
               .sex = data.design(i, 3) == 1.0 ? "male" : "female",
               .index_year = 2010});
  }
}

class CostModelsAgainstR : public ::testing::TestWithParam<std::string> {};

TEST_P(CostModelsAgainstR, AdjustedMeanDifferences) {
  const reference::Dataset data =
      reference::generate_dataset(reference::reference_recipe(GetParam()));
  fixtures::PanelFixture panel;
  add_dataset_rows(panel, data);
  const OutcomeModelResult result = fit_models_for_outcome(panel.rows(), outcome_total_cost);
  const std::string key = "panel." + GetParam();
  ASSERT_TRUE(result.two_part_amd) << result.two_part_error.value_or("");
  ASSERT_TRUE(result.lognormal_amd) << result.lognormal_error.value_or("");
  EXPECT_LE(relative(*result.two_part_amd, reference_value(key + ".two_part_amd")), kTolerance)
      << *result.two_part_amd;
  EXPECT_LE(relative(*result.lognormal_amd, reference_value(key + ".lognormal_amd")), kTolerance)
      << *result.lognormal_amd;
  EXPECT_LE(relative(*result.lognormal_amd, reference_value(key + ".lognormal_lm_amd")),
            kLmTolerance);
}

INSTANTIATE_TEST_SUITE_P(Datasets, CostModelsAgainstR,
                         ::testing::Values("tiny", "heavy_tail", "rare_exposure", "constant_column",
                                           "collinear", "large"));

}  // namespace
}  // namespace corvane

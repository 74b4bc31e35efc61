#include "analytics/modeling/outcome_model_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analytics/modeling/modeling_fixture.h"
#include "hurdlekit/lognormal.h"
#include "hurdlekit/preprocess.h"
#include "hurdlekit/two_part.h"

namespace corvane {
namespace {

using fixtures::ModelPanelRecipe;
using fixtures::PanelFixture;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string pre_fit(std::string_view check) {
  return "pre-fit input check failed: " + std::string(check);
}

void expect_pre_fit_failure(const OutcomeModelResult& result, std::string_view check,
                            std::uint64_t n_rows, std::uint64_t n_positive) {
  EXPECT_FALSE(result.two_part_amd);
  EXPECT_FALSE(result.lognormal_amd);
  EXPECT_EQ(result.two_part_error, pre_fit(check));
  EXPECT_EQ(result.lognormal_error, pre_fit(check));
  EXPECT_EQ(result.n_rows, n_rows);
  EXPECT_EQ(result.n_positive, n_positive);
}

TEST(FitModelsForOutcome, PreFitChecks) {
  {
    PanelFixture panel;
    expect_pre_fit_failure(fit_models_for_outcome(panel.rows(), outcome_total_cost), "no rows", 0,
                           0);
  }
  {
    PanelFixture panel{{.is_scd = true, .total_cost = 5}};
    expect_pre_fit_failure(fit_models_for_outcome(panel.rows(), outcome_total_cost),
                           "insufficient exposure variation", 1, 1);
  }
  for (const std::size_t every : {1, 0}) {  // all exposed, none exposed
    PanelFixture panel;
    fixtures::add_model_rows(panel, {.rows = 30, .exposed_every = every});
    const OutcomeModelResult result = fit_models_for_outcome(panel.rows(), outcome_total_cost);
    expect_pre_fit_failure(result, "insufficient exposure variation", 30, 22);
  }
  {
    // Two positive rows, then NaN: the positives before it are counted.
    PanelFixture panel;
    fixtures::add_model_rows(panel, {.rows = 30, .cost = [](std::size_t i) {
                                       return i == 2 ? kNaN : 10.0 + static_cast<double>(i);
                                     }});
    expect_pre_fit_failure(fit_models_for_outcome(panel.rows(), outcome_total_cost),
                           "non-finite outcome values", 30, 2);
  }
}

TEST(PrepareOutcomeModelInput, ClampsBuildsTheFourColumnsAndTheCounterfactuals) {
  PanelFixture panel{
      {.is_scd = true, .year = 2016, .total_cost = -3, .sex = "male", .index_year = 2015},
      {.panel_id = "b",
       .is_scd = false,
       .year = 2017,
       .total_cost = -0.0,
       .sex = "Male",
       .index_year = 2015},
      {.panel_id = "c",
       .is_scd = false,
       .year = 2015,
       .total_cost = 8,
       .sex = "unknown",
       .index_year = 2015}};
  const auto input = prepare_outcome_model_input(panel.rows(), outcome_total_cost);
  ASSERT_TRUE(input);
  EXPECT_EQ(input->n_rows, 3U);
  EXPECT_EQ(input->n_positive, 1U);
  const hurdlekit::Matrix& outcome = input->model_input.outcome;
  EXPECT_EQ(outcome(0), 0.0);
  EXPECT_FALSE(std::signbit(outcome(1)));  // -0.0 becomes +0.0
  EXPECT_EQ(outcome(2), 8.0);
  hurdlekit::Matrix expected(3, 4);
  expected << 1, 1, 1, 1,  //
      1, 0, 2, 0,          // "Male" is not male
      1, 0, 0, 0;
  EXPECT_EQ(input->model_input.design, expected);
  EXPECT_TRUE(input->design_exposed.col(1).isOnes());
  EXPECT_TRUE(input->design_unexposed.col(1).isZero());
  EXPECT_EQ(input->design_exposed.col(2), expected.col(2));
  EXPECT_FALSE(input->model_input.weights);
  EXPECT_FALSE(input->model_input.cluster_labels);
}

TEST(PrepareOutcomeModelInput, PrunesAConstantSexOrFollowUpColumn) {
  PanelFixture panel;
  fixtures::add_model_rows(panel, {.rows = 40,
                                   .sex = [](std::size_t) { return std::string("male"); },
                                   .followup = [](std::size_t) { return 0; }});
  const auto input = prepare_outcome_model_input(panel.rows(), outcome_total_cost);
  ASSERT_TRUE(input);
  EXPECT_EQ(input->model_input.design.cols(), 2);
  const OutcomeModelResult result = fit_cost_models(*input);
  EXPECT_TRUE(result.two_part_amd);
  EXPECT_TRUE(result.lognormal_amd);
}

TEST(FitCostModels, MatchesTheLibraryPredictionsSummedInRowOrder) {
  PanelFixture panel;
  fixtures::add_model_rows(panel, {.rows = 60});
  const auto input = prepare_outcome_model_input(panel.rows(), outcome_total_cost);
  ASSERT_TRUE(input);
  const OutcomeModelResult result = fit_cost_models(*input);
  ASSERT_TRUE(result.two_part_amd);
  ASSERT_TRUE(result.lognormal_amd);
  EXPECT_FALSE(result.two_part_error);
  EXPECT_FALSE(result.lognormal_error);
  EXPECT_EQ(result.n_rows, 60U);

  const auto fit = hurdlekit::fit_two_part(input->model_input, outcome_two_part_options());
  ASSERT_TRUE(fit);
  const auto e1 = hurdlekit::two_part_predict(*fit, input->design_exposed).expected;
  const auto e0 = hurdlekit::two_part_predict(*fit, input->design_unexposed).expected;
  double sum = 0.0;
  for (Eigen::Index i = 0; i < e1.rows(); ++i) sum += e1(i) - e0(i);
  EXPECT_EQ(*result.two_part_amd, sum / 60.0);
  // Exposed rows cost 60 more when they cost anything.
  EXPECT_GT(*result.two_part_amd, 0);
  EXPECT_GT(*result.lognormal_amd, 0);
}

TEST(FitCostModels, PositiveShareRule) {
  struct Case {
    std::size_t rows;
    std::size_t zeros;
    const char* text;  // nullptr: the two-part model is fitted
  };
  const Case cases[] = {
      {40, 0, "not_applicable: positive_share=1.0000 exceeds threshold=0.995"},
      {1000, 5, "not_applicable: positive_share=0.9950 exceeds threshold=0.995"},
      {1000, 6, nullptr},
  };
  for (const Case& c : cases) {
    PanelFixture panel;
    fixtures::add_model_rows(panel, {.rows = c.rows, .cost = [&](std::size_t i) {
                                       return i < c.zeros ? 0.0
                                                          : 50.0 + static_cast<double>(i % 13);
                                     }});
    const OutcomeModelResult result = fit_models_for_outcome(panel.rows(), outcome_total_cost);
    EXPECT_EQ(result.n_positive, c.rows - c.zeros);
    EXPECT_TRUE(result.lognormal_amd) << c.rows << "/" << c.zeros;
    if (c.text) {
      EXPECT_EQ(result.two_part_error, std::string(c.text));
      EXPECT_FALSE(result.two_part_amd);
    } else {
      EXPECT_FALSE(result.two_part_error) << *result.two_part_error;
      EXPECT_TRUE(result.two_part_amd);
    }
  }
}

TEST(FitCostModels, NoPositiveOutcomeReportsBothLibraryTexts) {
  PanelFixture panel;
  fixtures::add_model_rows(panel, {.rows = 30, .cost = [](std::size_t) { return 0.0; }});
  const OutcomeModelResult result = fit_models_for_outcome(panel.rows(), outcome_total_cost);
  EXPECT_EQ(result.n_positive, 0U);
  EXPECT_FALSE(result.two_part_amd);
  EXPECT_FALSE(result.lognormal_amd);
  // With no positive row the participation intercept falls without end.
  EXPECT_EQ(result.two_part_error, "model failed to converge");
  EXPECT_EQ(result.lognormal_error, "no positive outcomes");
}

}  // namespace
}  // namespace corvane

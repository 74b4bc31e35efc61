/*
 * Tests fitting the two-part and lognormal cost models for one outcome. fit_models_for_outcome
 * runs pre-fit checks; prepare_outcome_model_input builds the outcome vector, a design of
 * intercept, exposure, follow-up and male columns and its all-exposed and all-unexposed copies;
 * and fit_cost_models turns the two fits into adjusted mean differences. Covariate patterns let a
 * resample's predictions be formed once per distinct follow-up year and sex, and the last test
 * shows this gives the same bits as the full counterfactual designs.
 */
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

// On a pre-fit failure neither model is fitted: both get the same message and no estimate, while
// the row and positive counts gathered are still reported.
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
  // With the default cost, rows where i % 4 == 1 cost 0, 8 of the 30, so 22 are positive, and that
  // full count is reported even though exposure does not vary.
  for (const std::size_t every : {1, 0}) {  // all exposed, none exposed
    PanelFixture panel;
    fixtures::add_model_rows(panel, {.rows = 30, .exposed_every = every});
    const OutcomeModelResult result = fit_models_for_outcome(panel.rows(), outcome_total_cost);
    expect_pre_fit_failure(result, "insufficient exposure variation", 30, 22);
  }
  {
    // Two positive rows, then NaN: the positives before it are counted.
    PanelFixture panel;
    // Rows 0 and 1 cost 10 and 11 and row 2 is NaN; only the 2 positives before the first
    // non-finite value are counted.
    fixtures::add_model_rows(panel, {.rows = 30, .cost = [](std::size_t i) {
                                       return i == 2 ? kNaN : 10.0 + static_cast<double>(i);
                                     }});
    expect_pre_fit_failure(fit_models_for_outcome(panel.rows(), outcome_total_cost),
                           "non-finite outcome values", 30, 2);
  }
}

TEST(PrepareOutcomeModelInput, ClampsBuildsTheFourColumnsAndTheCounterfactuals) {
  // The design columns are intercept, exposure, follow-up as year minus index year, and a male
  // indicator; the negative cost is clamped to zero and -0.0 becomes +0.0, so only the third row
  // is positive.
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
  // The counterfactual designs differ from the design only in the exposure column, set to 1 in
  // every row for one and 0 for the other.
  EXPECT_TRUE(input->design_exposed.col(1).isOnes());
  EXPECT_TRUE(input->design_unexposed.col(1).isZero());
  EXPECT_EQ(input->design_exposed.col(2), expected.col(2));
  EXPECT_FALSE(input->model_input.weights);
  EXPECT_FALSE(input->model_input.cluster_labels);
}

// Every row male with follow-up 0 makes both columns constant; they are dropped, leaving intercept
// and exposure, and both models still fit.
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

// The two-part estimate must equal the library's expected values with every row exposed minus
// every row unexposed, summed in row order and divided by 60, to the bit.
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

// The share is positives over rows: 40 of 40 and 995 of 1000 both make the two-part model not
// applicable and 994 of 1000 lets it fit, so a share equal to 0.995 is already ruled out. The
// share is printed with four decimals, and the lognormal model fits in every case.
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
    // The first zeros rows cost 0 and the rest between 50 and 62, so every other row is positive.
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

// Zero positives pass the pre-fit checks and lie under the share threshold, so both fits are
// attempted and each reports its own library message.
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

// Patterns number (follow-up year, male) pairs by first appearance, ignoring cost and exposure:
// rows 0 and 1 share pattern 0, rows 2 and 4 pattern 1, and year -1 gets 2.
TEST(CovariatePatterns, NumbersYearAndSexByFirstAppearance) {
  const std::vector<OutcomeRowValues> values = {{5.0, 3, true, false},
                                                {0.0, 3, false, false},  // exposure is no covariate
                                                {1.0, 3, false, true},
                                                {2.0, -1, true, false},
                                                {7.0, 3, true, true}};
  const auto patterns = covariate_patterns(values);
  ASSERT_TRUE(patterns);
  EXPECT_EQ(patterns->numbers, (std::vector<std::uint8_t>{0, 0, 1, 2, 1}));
  ASSERT_EQ(patterns->patterns.size(), 3U);
  EXPECT_EQ(patterns->patterns[2].followup_year, -1);
  EXPECT_TRUE(patterns->patterns[1].male);

  // 256 distinct patterns are numbered; one more gives none.
  std::vector<OutcomeRowValues> many;
  for (std::int32_t year = 0; year < 128; ++year) {
    many.push_back({1.0, year, false, false});
    many.push_back({1.0, year, true, true});
  }
  many.push_back(many.front());
  const auto most = covariate_patterns(many);
  ASSERT_TRUE(most);
  EXPECT_EQ(most->patterns.size(), 256U);
  EXPECT_EQ(most->numbers.back(), 0);
  many.push_back({1.0, 128, false, false});
  EXPECT_FALSE(covariate_patterns(many));
}

// A resample prepared without the counterfactual designs, its predictions
// formed once per covariate pattern, gives the estimates of the designs to the
// last bit, also when the resample's sex or follow-up column is pruned.
TEST(FitCostModelEstimates, ByPatternHasTheBitsOfTheCounterfactualDesigns) {
  // Every fourth row from row 1 costs 0, every third row is exposed, follow-up is i % 7 and rows
  // with i % 5 < 2 are male, so all four columns vary.
  std::vector<OutcomeRowValues> values;
  for (std::size_t i = 0; i < 240; ++i) {
    const bool exposed = i % 3 == 0;
    const double cost =
        i % 4 == 1 ? 0.0 : 40.0 + static_cast<double>(i % 17) * (exposed ? 3.5 : 2.25);
    values.push_back({cost, static_cast<std::int32_t>(i % 7), exposed, i % 5 < 2});
  }
  const auto patterns = covariate_patterns(values);
  ASSERT_TRUE(patterns);

  auto picks_where = [&](auto keep) {
    std::vector<std::size_t> picks;
    // Steps k to 37k + 11 modulo 240 from 0, collecting the first 150 kept indices; the walk is
    // fixed, so the picks are repeatable and may repeat like a resample.
    for (std::size_t k = 0; picks.size() < 150; k = (k * 37 + 11) % values.size()) {
      if (keep(values[k])) picks.push_back(k);
    }
    return picks;
  };
  struct Case {
    const char* name;
    std::vector<std::size_t> picks;
    std::size_t columns;
  };
  std::vector<Case> cases = {
      {"every row", {}, 4},
      {"a resample", picks_where([](const OutcomeRowValues&) { return true; }), 4},
      {"women only", picks_where([](const OutcomeRowValues& v) { return !v.male; }), 3},
      {"one follow-up year",
       picks_where([](const OutcomeRowValues& v) { return v.followup_year == 2; }), 3},
  };
  OutcomeModelInput reused;  // keeps the storage of the case before
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null pick list means every row once, in order.
    const OutcomeRows rows{values, c.picks.empty() ? nullptr : &c.picks};
    OutcomeModelInput designs;
    ASSERT_TRUE(prepare_outcome_model_input(rows, designs));
    // kSkip leaves the counterfactual designs out; the design must still match, pruned to 3
    // columns when the picks are all women or all one follow-up year.
    ASSERT_TRUE(prepare_outcome_model_input(rows, reused, CounterfactualDesigns::kSkip));
    EXPECT_EQ(static_cast<std::size_t>(reused.model_input.design.cols()), c.columns);
    EXPECT_EQ(reused.model_input.design, designs.model_input.design);
    const AdjustedMeanDifferences expected = fit_cost_model_estimates(designs);
    // The pattern overload works from the numbering of all 240 rows even though a resample uses
    // only some of them.
    const AdjustedMeanDifferences by_pattern = fit_cost_model_estimates(reused, *patterns, rows);
    ASSERT_TRUE(expected.two_part && expected.lognormal);
    EXPECT_EQ(by_pattern.two_part, expected.two_part);
    EXPECT_EQ(by_pattern.lognormal, expected.lognormal);
  }
}

}  // namespace
}  // namespace corvane

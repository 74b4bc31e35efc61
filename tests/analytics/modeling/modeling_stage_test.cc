/*
 * Exercises the modeling stage and its helpers: the bootstrap seed and draw-count rules, the
 * mapping of a fit result to its status label, the two table rows each outcome yields, the
 * per-member cumulative rows, and a whole stage run. The stage tests build a model panel, run
 * run_modeling_and_protocol_outputs on it, read the counts from the captured log, and compare
 * bootstrap bounds with direct calls using the seed each outcome is expected to get. Tables are
 * compared as the CSV text the table writer produces, so any change in formatting or row order
 * shows up.
 */
#include "analytics/modeling/modeling_stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "analytics/modeling/cumulative_person_rows.h"
#include "analytics/modeling/modeling_fixture.h"
#include "analytics/modeling/outcome_model_rows.h"
#include "config/run_config.h"
#include "support/temp_dir.h"
#include "support/test_logger.h"
#include "tables/write_csv_table.h"

namespace corvane {
namespace {

using fixtures::PanelFixture;

// The expected seeds read as seed + 11 + the rate in thousandths, truncated: 0.03 gives 42 + 11 +
// 30 = 83, and 0.0145 adds 14, not 15. A negative or NaN rate adds nothing beyond 11, and the sums
// wrap modulo 2^64, so the largest seed plus 11 lands on 10. Component seeds add 31, and component
// draws are half the requested count, rounded down, but never fewer than 50.
TEST(BootstrapSeeds, FollowTheRatesAndWrap) {
  EXPECT_EQ(cumulative_bootstrap_seed(42, 0.0), 53U);
  EXPECT_EQ(cumulative_bootstrap_seed(42, 0.03), 83U);
  EXPECT_EQ(cumulative_bootstrap_seed(42, 0.05), 103U);
  EXPECT_EQ(cumulative_bootstrap_seed(42, 0.0145), 42U + 11 + 14);  // truncated
  EXPECT_EQ(cumulative_bootstrap_seed(42, -0.5), 53U);
  EXPECT_EQ(cumulative_bootstrap_seed(42, std::numeric_limits<double>::quiet_NaN()), 53U);
  // A saturated offset of 2^64 - 1 wraps to seed + 10.
  EXPECT_EQ(cumulative_bootstrap_seed(42, 1e30), 52U);
  EXPECT_EQ(cumulative_bootstrap_seed(std::numeric_limits<std::uint64_t>::max(), 0.0), 10U);
  EXPECT_EQ(component_bootstrap_seed(42), 73U);
  EXPECT_EQ(component_bootstrap_seed(std::numeric_limits<std::uint64_t>::max()), 30U);
  EXPECT_EQ(component_bootstrap_draws(0), 50U);
  EXPECT_EQ(component_bootstrap_draws(99), 50U);
  EXPECT_EQ(component_bootstrap_draws(201), 100U);
  EXPECT_EQ(component_bootstrap_draws(1000), 500U);
}

// The label follows the two-part fields: an error starting with "not_applicable:" gives
// "not_applicable" even beside an estimate, an error with no estimate gives "fit_failed", and an
// estimate with no error gives "ok" even when it is NaN.
TEST(FitStatusLabel, PrefixFirstThenEstimate) {
  struct Case {
    std::optional<double> amd;
    std::optional<std::string> error;
    const char* label;
  };
  const Case cases[] = {
      {1.0, std::nullopt, "ok"},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt, "ok"},
      {std::nullopt, "model failed to converge", "fit_failed"},
      {std::nullopt, "not_applicable: positive_share=1.0000 exceeds threshold=0.995",
       "not_applicable"},
      {1.0, "not_applicable:", "not_applicable"},
      {std::nullopt, "not_applicable", "fit_failed"},  // 14 characters, no colon
  };
  for (const Case& c : cases) {
    OutcomeModelResult result;
    result.two_part_amd = c.amd;
    result.two_part_error = c.error;
    // The error text goes into the failure message so a failing case can be told apart.
    EXPECT_EQ(fit_status_label(result), c.label) << c.error.value_or("");
  }
}

// Writes the rows through write_csv_table into a temporary folder and returns the file text, so
// tables are compared whole, including number formatting and empty cells.
std::string render(const std::vector<TwoPartModelRow>& rows) {
  testing::TempDir dir;
  EXPECT_TRUE(write_csv_table(dir.folder(), "models", rows));
  std::ifstream file(dir.path() / "models.csv");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The two-part model is not applicable and has no bootstrap interval, so its row shows NaN, empty
// bounds and 0 of 25 draws; the lognormal row carries 12.5 and the interval 1.0 to 20.25. An
// absent component renders as an empty cell, and a whole number such as 1.0 keeps its decimal.
TEST(OutcomeModelRows, FillBothRowsAndRenderThroughTheTableWriter) {
  OutcomeModelResult point;
  point.two_part_error = "not_applicable: positive_share=1.0000 exceeds threshold=0.995";
  point.lognormal_amd = 12.5;
  point.n_rows = 30;
  point.n_positive = 30;
  BootstrapResults bootstrap;
  bootstrap.two_part.requested_draws = 25;
  // A bootstrap result is filled as interval, successful draws, requested draws.
  bootstrap.lognormal = {std::pair{1.0, 20.25}, 25, 25};
  // The labels are endpoint, component and discount rate; the result holds the two-part row first
  // and the lognormal row second.
  const auto rows = outcome_model_rows({"cumulative_10y", std::nullopt, 0.03}, point, bootstrap);
  EXPECT_EQ(render({rows.begin(), rows.end()}),
            "endpoint,component,discount_rate,model,n_rows,n_positive,adjusted_mean_diff,ci_low,"
            "ci_high,fit_status,fit_error,bootstrap_successful_draws,bootstrap_requested_draws\n"
            "cumulative_10y,,0.03,two_part,30,30,NaN,,,not_applicable,not_applicable: "
            "positive_share=1.0000 exceeds threshold=0.995,0,25\n"
            "cumulative_10y,,0.03,lognormal,30,30,12.5,1.0,20.25,ok,,25,25\n");
}

// Draws in which a model happened to fit give no interval to a model that has no
// estimate: not applicable or failed, its bounds are empty; an estimate keeps its interval.
TEST(OutcomeModelRows, NoIntervalWithoutAnEstimate) {
  OutcomeModelResult point;
  point.two_part_error = "not_applicable: positive_share=0.9969 exceeds threshold=0.995";
  point.lognormal_error = "singular design";
  point.n_rows = 321;
  point.n_positive = 320;
  BootstrapResults bootstrap;
  // 35 of 200 draws fitted the two-part model although the point fit was not applicable; those
  // bounds must still be dropped.
  bootstrap.two_part = {std::pair{54205.7, 74647.3}, 35, 200};
  bootstrap.lognormal = {std::pair{1.0, 2.0}, 3, 200};
  const auto rows = outcome_model_rows({"cumulative_10y", std::nullopt, 0.0}, point, bootstrap);
  for (const TwoPartModelRow& row : rows) {
    SCOPED_TRACE(row.model);
    EXPECT_FALSE(row.ci_low.has_value());
    EXPECT_FALSE(row.ci_high.has_value());
  }
  EXPECT_EQ(rows[0].fit_status, "not_applicable");
  EXPECT_EQ(rows[0].bootstrap_successful_draws, 35u);  // the draws are still reported
  EXPECT_EQ(rows[1].fit_status, "fit_failed");

  // Giving the lognormal model an estimate, with its error left in place, brings its interval
  // back, so the estimate, not the error, decides.
  point.lognormal_amd = 1.5;
  const auto with_estimate = outcome_model_rows({"x", std::nullopt, 0.0}, point, bootstrap);
  EXPECT_EQ(with_estimate[1].ci_low, 1.0);
  EXPECT_EQ(with_estimate[1].ci_high, 2.0);
}

// group_by_panel_id keeps row indices per panel id in order of first appearance: "b" gets rows 0
// and 2, "a" row 1, "c" row 3. With rate 0.25 and entry end 2020, "b" sums 100 at follow-up 0 plus
// 100 times its year fraction 0.5 discounted once by 1.25, that is 100 + 40 = 140; "a", with index
// year 2021, is dropped.
TEST(CumulativePersonRows, OneDiscountedRowPerMemberInFirstAppearanceOrder) {
  PanelFixture panel{
      {.cohort = CohortType::Matched,
       .panel_id = "b",
       .year = 2015,
       .total_cost = 100,
       .index_year = 2015,
       .lpr_cost = 7,
       .hospital_drug_cost = 93},
      {.cohort = CohortType::Matched,
       .panel_id = "a",
       .year = 2021,
       .total_cost = 5,
       .index_year = 2021},
      {.cohort = CohortType::Matched,
       .panel_id = "b",
       .year = 2016,
       .total_cost = 100,
       .year_fraction = 0.5,
       .index_year = 2015},
      {.cohort = CohortType::Matched,
       .panel_id = "c",
       .year = 2018,
       .total_cost = 0,
       .index_year = 2016},
  };
  const PanelIdGroups groups = group_by_panel_id(panel.rows());
  ASSERT_EQ(groups.groups.size(), 3U);
  EXPECT_EQ(groups.groups[0], (std::vector<std::size_t>{0, 2}));
  CumulativePersonRows out;
  build_cumulative_person_rows(panel.rows(), groups, 0.25, 2020, out);
  ASSERT_EQ(out.rows.size(), 2U);  // "a" entered after 2020
  EXPECT_EQ(out.rows[0].panel_id(), "b");
  EXPECT_EQ(out.rows[0].total_cost(), 100 + 100 * 0.5 / 1.25);
  // The total is carried as the hospital drug cost, the other costs are -0.0.
  EXPECT_EQ(out.rows[0].hospital_drug_cost(), out.rows[0].total_cost());
  EXPECT_EQ(out.rows[0].lpr_cost(), 0);
  EXPECT_TRUE(std::signbit(out.rows[0].lpr_cost()));
  // Each output row is one observation per member, so its follow-up year is 0 whatever years the
  // member had.
  EXPECT_EQ(out.rows[0].followup_year(), 0);
  EXPECT_EQ(out.rows[1].panel_id(), "c");
  EXPECT_EQ(out.rows[1].followup_year(), 0);
  // Unlike the emptied cost fields, the total of a member whose only cost is 0 is +0.0.
  EXPECT_FALSE(std::signbit(out.rows[1].total_cost()));
}

// Holds everything the stage takes; persons, components, years and censoring stay empty, and
// matched starts as a copy of the panel rows so a test can change it apart from the panel.
struct StageFixture {
  PanelFixture panel;
  std::vector<PersonYearPanelRow> matched;
  RunConfig config = RunConfig::defaults();
  std::vector<PersonRecord> persons;
  ComponentMatrix components;
  std::vector<std::int32_t> years;
  CensoringMap censoring;

  explicit StageFixture(std::size_t rows) {
    fixtures::add_model_rows(panel, {.rows = rows});
    matched = panel.rows();
    // 30 is the requested count the annual and cumulative rows must report; every fixture member
    // has index year 2015, so the 2020 entry end admits them all.
    config.models.bootstrap_iter = 30;
    config.models.cumulative_entry_end_year = 2020;
  }
  // The input is built afresh on each call, so two calls on one fixture must give equal outputs.
  ModelingOutputs run() const {
    return run_modeling_and_protocol_outputs({panel.rows(), config.window, config.matching,
                                              config.models, matched, persons, components, years,
                                              censoring});
  }
};

// The stage's log line is expected in captured standard output once use_test_logger has been
// called, so the logger is set before capture starts; the outputs come back through the reference.
std::string capture_stage_log(const StageFixture& fixture, ModelingOutputs& outputs) {
  testing::use_test_logger();
  ::testing::internal::CaptureStdout();
  outputs = fixture.run();
  return ::testing::internal::GetCapturedStdout();
}

TEST(ModelingStage, RunsEveryOutcomeInOrderAndLogsTheCounts) {
  StageFixture fixture(60);
  ModelingOutputs outputs;
  const std::string log = capture_stage_log(fixture, outputs);
  // With the default settings, one annual outcome plus three discount rates give four primary
  // outcomes; two models for each of one annual outcome, three rates and four components give 2, 6
  // and 8 model rows; one diagnostics row per outcome gives 1 + 3 + 4 = 8.
  EXPECT_NE(log.find("built model/protocol outputs: primary_outcomes=4 annual_models=2 "
                     "cumulative_models=6 component_models=8 diagnostics=8 robustness="),
            std::string::npos)
      << log;
  ASSERT_EQ(outputs.diagnostics.size(), 8U);
  const char* endpoints[] = {"annual_person_year_total_cost",
                             "cumulative_10y",
                             "cumulative_10y",
                             "cumulative_10y",
                             "component",
                             "component",
                             "component",
                             "component"};
  // Diagnostics follow the run order: annual first, then each discount rate, then each component.
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(outputs.diagnostics[i].endpoint, endpoints[i]);
  EXPECT_EQ(outputs.diagnostics[2].discount_rate, 0.03);
  EXPECT_EQ(outputs.diagnostics[7].component, "hospital_drugs");
  // Model rows come in pairs per outcome, two-part then lognormal, so index 2 is the first row of
  // the second component.
  EXPECT_EQ(outputs.component_models[2].component, "lmdb");
  EXPECT_EQ(outputs.annual_models[0].model, "two_part");
  EXPECT_EQ(outputs.annual_models[1].model, "lognormal");
  EXPECT_EQ(outputs.annual_models[0].bootstrap_requested_draws, 30U);
  EXPECT_EQ(outputs.cumulative_models[0].bootstrap_requested_draws, 30U);
  // Components request component_bootstrap_draws(30), which is the floor of 50.
  EXPECT_EQ(outputs.component_models[0].bootstrap_requested_draws, 50U);
  EXPECT_EQ(outputs.annual_models[0].fit_status, "ok");
  EXPECT_TRUE(outputs.annual_models[0].ci_low);
  // Component costs are all zero in this panel: the fits fail and say so.
  EXPECT_EQ(outputs.component_models[1].fit_error, "no positive outcomes");
  EXPECT_EQ(outputs.component_models[1].fit_status, "fit_failed");
  EXPECT_TRUE(std::isnan(outputs.component_models[1].adjusted_mean_diff));

  // Each outcome's interval is the bootstrap with its own seed: 42 for the annual
  // model, 42 + 11 + 30 for the rate 0.03, 42 + 31 for the components.
  const auto expect_bounds = [](const TwoPartModelRow& row, const BootstrapResult& expected) {
    ASSERT_TRUE(expected.ci);
    EXPECT_EQ(row.ci_low, expected.ci->first);
    EXPECT_EQ(row.ci_high, expected.ci->second);
    EXPECT_EQ(row.bootstrap_successful_draws, expected.successful_draws);
  };
  // Rerunning the bootstrap with 30 draws and seed 42 on the matched rows must give the stage's
  // annual lognormal bounds bit for bit.
  expect_bounds(
      outputs.annual_models[1],
      bootstrap_adjusted_mean_difference(fixture.matched, outcome_total_cost, 30, 42).lognormal);
  // The person rows for rate 0.03 are rebuilt the way the stage is expected to build them, so the
  // 0.03 pair of cumulative rows, indices 2 and 3, can be checked against seed 83.
  CumulativePersonRows person_rows;
  build_cumulative_person_rows(fixture.matched, group_by_panel_id(fixture.matched), 0.03, 2020,
                               person_rows);
  expect_bounds(
      outputs.cumulative_models[3],
      bootstrap_adjusted_mean_difference(person_rows.rows, outcome_total_cost, 30, 83).lognormal);
  expect_bounds(
      outputs.cumulative_models[2],
      bootstrap_adjusted_mean_difference(person_rows.rows, outcome_total_cost, 30, 83).two_part);

  // The same inputs and seed give the same tables.
  const ModelingOutputs again = fixture.run();
  EXPECT_EQ(render(outputs.annual_models), render(again.annual_models));
  EXPECT_EQ(render(outputs.cumulative_models), render(again.cumulative_models));
  EXPECT_EQ(render(outputs.component_models), render(again.component_models));
}

// With no matched rows the stage writes no model or diagnostics row at all, unlike an outcome
// whose members are all excluded, which still gets its rows.
TEST(ModelingStage, EmptyMatchedPanelFitsNothing) {
  StageFixture fixture(10);
  fixture.matched.clear();
  ModelingOutputs outputs;
  const std::string log = capture_stage_log(fixture, outputs);
  EXPECT_TRUE(outputs.annual_models.empty());
  EXPECT_TRUE(outputs.cumulative_models.empty());
  EXPECT_TRUE(outputs.component_models.empty());
  EXPECT_TRUE(outputs.diagnostics.empty());
  EXPECT_NE(log.find("annual_models=0 cumulative_models=0 component_models=0 diagnostics=0"),
            std::string::npos)
      << log;
}

// A repeated rate is fitted twice with the same seed and the same person rows, so its two row
// pairs and its diagnostics must match exactly.
TEST(ModelingStage, ARateListedTwiceGivesIdenticalRows) {
  StageFixture fixture(40);
  fixture.config.models.discount_rates = {0.03, 0.03};
  fixture.config.models.bootstrap_iter = 0;
  const ModelingOutputs outputs = fixture.run();
  ASSERT_EQ(outputs.cumulative_models.size(), 4U);
  EXPECT_EQ(render({outputs.cumulative_models[0], outputs.cumulative_models[1]}),
            render({outputs.cumulative_models[2], outputs.cumulative_models[3]}));
  EXPECT_EQ(outputs.diagnostics[1], outputs.diagnostics[2]);
  // bootstrap_iter 0: no draws for the annual and cumulative models, 50 for components.
  EXPECT_EQ(outputs.annual_models[0].bootstrap_requested_draws, 0U);
  EXPECT_FALSE(outputs.annual_models[0].ci_low);
  EXPECT_EQ(outputs.component_models[0].bootstrap_requested_draws, 50U);
}

// An entry end of 2000 drops every member, whose index year is 2015, yet all six cumulative rows
// are written with the pre-fit "no rows" error and zero counts, while the primary outcomes come
// back empty.
TEST(ModelingStage, CumulativeOutcomeWithEveryMemberExcludedStillHasItsRows) {
  StageFixture fixture(30);
  fixture.config.models.cumulative_entry_end_year = 2000;
  const ModelingOutputs outputs = fixture.run();
  ASSERT_EQ(outputs.cumulative_models.size(), 6U);
  EXPECT_EQ(outputs.cumulative_models[0].fit_error, "pre-fit input check failed: no rows");
  EXPECT_EQ(outputs.cumulative_models[0].n_rows, 0U);
  EXPECT_EQ(outputs.diagnostics[1].n_rows, 0U);
  EXPECT_TRUE(outputs.primary_outcomes.empty());
}

}  // namespace
}  // namespace corvane

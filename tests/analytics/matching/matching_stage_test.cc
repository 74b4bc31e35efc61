/*
 * Tests the stage that takes person records, matches exposed cases to controls and expands both
 * cohorts into person-year panel rows. Each test builds persons with the matching fixtures, runs
 * matching_and_panel_expansion through run_stage_logged, and then checks the cases, the pairs, the
 * censoring, the rows and the one summary log line. The fixture sets a ratio of one control per
 * case, three follow-up years, the temporary folder as the input folder, and component years 2010
 * to 2014. Rows are compared field by field with expect_rows and as whole texts with describe.
 */
#include "analytics/matching/matching_stage.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analytics/matching/person_fixtures.h"
#include "data_sources/component_pricing.h"
#include "support/lines.h"
#include "support/stage_input_files.h"
#include "support/temp_dir.h"
#include "support/test_logger.h"

namespace corvane {
namespace {

using testing::date;
using testing::exposed;
using testing::person;

// Every observable field of a row, one text.
std::string describe(const PersonYearPanelRow& row) {
  // The fraction is printed with 17 significant digits, so two finite doubles give the same text
  // only if they are equal. This lets the copy check further down compare rows by their text.
  // Absent optional fields print as "-".
  return fmt::format(
      "{} {} pair={} case={} {} {} {}/{}/{}/{} band={} chapter={} dx_age={} fraction={:.17g} "
      "lpr_cost={} total_cost={} index={}:{} year={} followup={} scd={}",
      row.cohort_type(), row.panel_id(), row.pair_id().value_or("-"), row.case_id().value_or("-"),
      row.person_id(), row.role(), row.sex(), row.municipality(), row.region(), row.family_id(),
      row.age_band_name(), row.index_first_scd_chapter().value_or("-"),
      row.index_dx_age() ? std::to_string(*row.index_dx_age()) : "-", row.year_fraction,
      row.lpr_cost(), row.total_cost(), row.index_date().days, row.index_year(), row.year,
      row.followup_year(), row.is_scd());
}

// One expected panel row. The year fraction is given as the number of covered days rather than as
// a double, and lpr_cost defaults to 0 for rows that have no priced LPR use.
struct ExpectedRow {
  std::string panel_id;
  std::string person_id;
  std::string role;
  std::int32_t year;
  std::int64_t covered_days;
  std::int32_t followup_year;
  bool is_scd;
  double lpr_cost = 0;
};

void expect_rows(const std::vector<PersonYearPanelRow>& rows,
                 const std::vector<ExpectedRow>& expected) {
  // The size is asserted before the loop so that the indexing below stays in range. After a size
  // mismatch, no row is compared.
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Every failure inside the loop prints the whole described row, not just the one field that
    // differs.
    SCOPED_TRACE(describe(rows[i]));
    const ExpectedRow& want = expected[i];
    EXPECT_EQ(rows[i].panel_id(), want.panel_id);
    EXPECT_EQ(rows[i].person_id(), want.person_id);
    EXPECT_EQ(rows[i].role(), want.role);
    EXPECT_EQ(rows[i].year, want.year);
    // In the test years 2010 to 2020, a leap year is exactly a year divisible by four. For
    // example, 2012 with 182 covered days gives 182/366.
    const double days_in_year = want.year % 4 == 0 ? 366 : 365;
    // The comparison is exact, so the stage's fraction must equal this quotient bit for bit.
    EXPECT_EQ(rows[i].year_fraction, static_cast<double>(want.covered_days) / days_in_year);
    EXPECT_EQ(rows[i].followup_year(), want.followup_year);
    EXPECT_EQ(rows[i].is_scd(), want.is_scd);
    EXPECT_EQ(rows[i].lpr_cost(), want.lpr_cost);
  }
}

struct StageRun {
  Result<MatchingStageOutput> output;
  std::vector<std::string> lines;
};

// Runs the stage with the test logger installed and stdout captured, and returns the result
// together with the captured output split into lines. Capture must start before the stage runs, or
// its log line is lost.
StageRun run_stage_logged(const MatchingStageInputs& inputs) {
  testing::use_test_logger();
  ::testing::internal::CaptureStdout();
  auto output = matching_and_panel_expansion(inputs);
  return {std::move(output), testing::lines_of(::testing::internal::GetCapturedStdout())};
}

class MatchingStage : public ::testing::Test {
 protected:
  MatchingStage() {
    // The ratio of 1 overrides the default ratios of 4, 3 and 2, so a single eligible control is
    // enough to form a pair.
    config_ = testing::matching_config();  // ages 0-5, years 2001-2024, caliper 31 days
    config_.matching.match_ratios = {1};
    config_.window.follow_up_years = 3;
    // The stage reads optional inputs such as dod_deaths.csv from this folder, so files that a
    // test writes here become stage input.
    config_.folders.input_dir = folder_.path();
    // Only these years produce panel rows.
    components_.years = {2010, 2011, 2012, 2013, 2014};
  }

  testing::TempDir folder_;
  RunConfig config_;
  ComponentMatrix components_;
  std::optional<std::filesystem::path> cohort_analysis_;
};

TEST_F(MatchingStage, CasesPairsPanelsAndLogLine) {
  // case1 has one candidate control (ctl1, same stratum, born four days later);
  // case2 has none; other1 was referenced before the first kept year.
  PersonRecord case1 =
      exposed(person("case1", "female", "101", date(2010, 3, 1)), date(2011, 7, 1));
  // The chapter is carried into the matched control's row as index_first_scd_chapter, which is
  // checked further down.
  case1.first_scd_chapter = "D57";
  const std::vector<PersonRecord> persons = {
      case1,
      person("ctl1", "female", "101", date(2010, 3, 5)),
      exposed(person("case2", "male", "102", date(2011, 1, 10)), date(2012, 2, 1)),
      person("other1", "female", "103", date(2009, 6, 1)),
  };
  // The only priced use in this test is an observed LPR cost of 100 for case1 in 2012. It appears
  // as lpr_cost=100 in both the full and the matched 2012 rows of case1.
  PersonYearSums& use = components_.find_or_create("case1", 2012);
  use.lpr_observed_cost = 100;
  use.lpr_cost_observed = true;
  apply_tariff_weights(components_, config_.tariffs.weights);
  // A death on 30 June 2012 becomes ctl1's censor date. It ends ctl1's 2012 row after 182 days
  // (31+29+31+30+31+30).
  testing::write_bytes(folder_.path() / "dod_deaths.csv",
                       "person_id,death_date\nctl1,2012-06-30\n");

  const StageRun run = run_stage_logged({persons, config_.folders.input_dir, config_.window,
                                         config_.matching, config_.models.bootstrap_seed,
                                         cohort_analysis_, components_.years, components_});
  ASSERT_TRUE(run.output) << pipeline_error_display_fmt(run.output.error());
  const MatchingStageOutput& out = *run.output;

  // Primary cases keep the order of the persons list. case2 is a primary case even though no
  // control shares its male stratum "102".
  ASSERT_EQ(out.primary_cases.size(), 2u);
  EXPECT_EQ(out.primary_cases[0].get().person_id, "case1");
  EXPECT_EQ(out.primary_cases[1].get().person_id, "case2");
  ASSERT_EQ(out.matching.pairs.size(), 1u);
  // The pair id is the case id with a three-digit sequence number.
  EXPECT_EQ(out.matching.pairs[0].pair_id, "case1-001");
  EXPECT_EQ(out.matching.pairs[0].control_id, "ctl1");
  ASSERT_EQ(out.censoring.size(), 1u);
  EXPECT_EQ(out.censoring.censor_date_of("ctl1"), date(2012, 6, 30));

  // Follow-up starts at the exposure date for cases and at the birth date for unexposed persons.
  // case1 is exposed on 1 July 2011, which gives 184 days of 2011. ctl1 is born on 5 March 2010,
  // which gives 365 minus 63 = 302 days of 2010. other1 was born in 2009, so its year 0 falls
  // outside the component years and its rows start at follow-up year 1.
  const std::vector<ExpectedRow> full = {
      {"full:case1", "case1", "case", 2011, 184, 0, true},
      {"full:case1", "case1", "case", 2012, 366, 1, true, 100},
      {"full:case1", "case1", "case", 2013, 365, 2, true},
      {"full:ctl1", "ctl1", "control", 2010, 302, 0, false},
      {"full:ctl1", "ctl1", "control", 2011, 365, 1, false},
      {"full:ctl1", "ctl1", "control", 2012, 182, 2, false},  // died 30 June
      {"full:case2", "case2", "case", 2012, 335, 0, true},
      {"full:case2", "case2", "case", 2013, 365, 1, true},
      {"full:case2", "case2", "case", 2014, 365, 2, true},
      {"full:other1", "other1", "control", 2010, 365, 1, false},
      {"full:other1", "other1", "control", 2011, 365, 2, false},
  };
  // The control is followed from its case's exposure date to its own death.
  const std::vector<ExpectedRow> matched = {
      {"matched:case1-001:case", "case1", "case", 2011, 184, 0, true},
      {"matched:case1-001:case", "case1", "case", 2012, 366, 1, true, 100},
      {"matched:case1-001:case", "case1", "case", 2013, 365, 2, true},
      {"matched:case1-001:control", "ctl1", "control", 2011, 184, 0, false},
      {"matched:case1-001:control", "ctl1", "control", 2012, 182, 1, false},
  };
  expect_rows(out.matched_panel_rows, matched);
  // panel_rows holds the full cohort first and then a copy of every matched row, so its count is
  // 11 + 5 = 16, as in the log line.
  ASSERT_EQ(out.panel_rows.size(), full.size() + matched.size());
  expect_rows({out.panel_rows.begin(), out.panel_rows.begin() + full.size()}, full);
  for (std::size_t i = 0; i < matched.size(); ++i) {
    EXPECT_EQ(describe(out.panel_rows[full.size() + i]), describe(out.matched_panel_rows[i]));
  }
  const PersonYearPanelRow& control = out.matched_panel_rows[3];
  EXPECT_EQ(control.case_id(), "case1");
  EXPECT_EQ(control.pair_id(), "case1-001");
  // The control takes on its case's index: a diagnosis age of 2011 − 2010 = 1, the case's chapter,
  // and the case's exposure date.
  EXPECT_EQ(control.index_dx_age(), 1);
  EXPECT_EQ(control.index_first_scd_chapter(), "D57");
  EXPECT_EQ(control.index_date(), date(2011, 7, 1));

  // Exactly one line is logged, and its counts agree with the sizes checked above.
  EXPECT_EQ(run.lines, (std::vector<std::string>{
                           " INFO matching and panels prepared: primary_cases=2 matched_pairs=1 "
                           "panel_rows=16 matched_panel_rows=5"}));
}

TEST_F(MatchingStage, CountsInTheLogLineHaveThousandsSeparators) {
  // 1,234 strata of one case and one control each; one year of follow-up.
  std::vector<PersonRecord> persons;
  // Each stratum holds one case born on 1 January 2010 and one control born a day later, so every
  // case is matched.
  for (int i = 0; i < 1234; ++i) {
    const std::string stratum = "m" + std::to_string(i);
    persons.push_back(exposed(person("c" + std::to_string(i), "female", stratum, date(2010, 1, 1)),
                              date(2011, 1, 1)));
    persons.push_back(person("k" + std::to_string(i), "female", stratum, date(2010, 1, 2)));
  }
  // With one follow-up year, each pair gives two full rows and two matched rows. That is 1,234 × 2
  // = 2,468 matched rows and 2,468 × 2 = 4,936 panel rows.
  config_.window.follow_up_years = 1;

  const StageRun run = run_stage_logged({persons, config_.folders.input_dir, config_.window,
                                         config_.matching, config_.models.bootstrap_seed,
                                         cohort_analysis_, components_.years, components_});
  ASSERT_TRUE(run.output) << pipeline_error_display_fmt(run.output.error());
  EXPECT_EQ(run.output->primary_cases.size(), 1234u);
  EXPECT_EQ(run.output->matching.pairs.size(), 1234u);
  // There is no deaths file and no cohort analysis path, so no one is censored.
  EXPECT_TRUE(run.output->censoring.empty());
  EXPECT_EQ(run.lines, (std::vector<std::string>{
                           " INFO matching and panels prepared: primary_cases=1,234 "
                           "matched_pairs=1,234 panel_rows=4,936 matched_panel_rows=2,468"}));
}

TEST_F(MatchingStage, CensoringInputErrorEndsTheStageWithoutLogLine) {
  const std::vector<PersonRecord> persons = {person("p1", "female", "101", date(2010, 1, 1))};
  // The truncated copy makes reading the cohort analysis file fail.
  cohort_analysis_ = folder_.path() / "cohort_analysis.arrow";
  testing::copy_truncated_fixture("cohort_analysis.arrow", *cohort_analysis_);

  const StageRun run = run_stage_logged({persons, config_.folders.input_dir, config_.window,
                                         config_.matching, config_.models.bootstrap_seed,
                                         cohort_analysis_, components_.years, components_});
  // The stage returns the Arrow error instead of rows, and it logs nothing.
  ASSERT_FALSE(run.output);
  EXPECT_EQ(run.output.error().kind(), PipelineError::Kind::Arrow);
  EXPECT_TRUE(run.lines.empty());
}

TEST_F(MatchingStage, CohortAnalysisPathCensorsThePanels) {
  // Person D of the committed file is censored at the end of 2019; E died on 1 February 2016.
  const std::vector<PersonRecord> persons = {person("D", "female", "101", date(2010, 1, 1)),
                                             person("E", "male", "101", date(2010, 1, 1))};
  cohort_analysis_ = folder_.path() / "cohort_analysis.arrow";
  testing::copy_fixture("cohort_analysis.arrow", *cohort_analysis_);
  // A follow-up of 100 years leaves censoring and the component years as the only limits on the
  // rows.
  config_.window.follow_up_years = 100;
  components_.years = {2015, 2020};

  const StageRun run = run_stage_logged({persons, config_.folders.input_dir, config_.window,
                                         config_.matching, config_.models.bootstrap_seed,
                                         cohort_analysis_, components_.years, components_});
  ASSERT_TRUE(run.output) << pipeline_error_display_fmt(run.output.error());
  // The file holds censoring entries for five persons, including D and E.
  EXPECT_EQ(run.output->censoring.size(), 5u);
  // Follow-up years count from the reference year 2010, so 2015 is year 5. E's 2016 row covers 31
  // + 1 = 32 days, up to 1 February.
  expect_rows(run.output->panel_rows, {
                                          {"full:D", "D", "control", 2015, 365, 5, false},
                                          {"full:D", "D", "control", 2016, 366, 6, false},
                                          {"full:D", "D", "control", 2017, 365, 7, false},
                                          {"full:D", "D", "control", 2018, 365, 8, false},
                                          {"full:D", "D", "control", 2019, 365, 9, false},
                                          {"full:E", "E", "control", 2015, 365, 5, false},
                                          {"full:E", "E", "control", 2016, 32, 6, false},
                                      });
  // Neither person is exposed, so nothing is matched.
  EXPECT_TRUE(run.output->matched_panel_rows.empty());
}

}  // namespace
}  // namespace corvane

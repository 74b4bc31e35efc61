#include "analytics/modeling/robustness_analyses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "analytics/descriptive/panel_fixture.h"
#include "analytics/matching/case_control_matching.h"
#include "analytics/matching/matching_reach.h"
#include "analytics/matching/person_fixtures.h"
#include "analytics/modeling/matching_rerun_counts.h"

namespace corvane {
namespace {

using testing::date;
using testing::exposed;
using testing::person;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// What the analyses borrow, with a matched panel built row by row.
struct StageInputs {
  fixtures::PanelFixture matched;
  RunConfig config = testing::matching_config();
  std::vector<PersonRecord> persons;
  ComponentMatrix components;
  std::vector<std::int32_t> years;
  CensoringMap censoring;

  std::vector<RobustnessRow> robustness_rows() const {
    return build_robustness_rows(ModelingStageInputs{matched.rows(), config.window, config.matching,
                                                     config.models, matched.rows(), persons,
                                                     components, years, censoring});
  }

  // A matched row of the exposure group or of the others.
  void add(bool is_scd, double total_cost, double year_fraction = 1,
           std::int32_t index_year = 2015) {
    matched.add({.cohort = CohortType::Matched,
                 .panel_id = "matched:" + std::to_string(++count) + (is_scd ? ":case" : ":control"),
                 .is_scd = is_scd,
                 .total_cost = total_cost,
                 .year_fraction = year_fraction,
                 .index_year = index_year});
  }
  int count = 0;
};

double value_of(const std::vector<RobustnessRow>& rows, const std::string& analysis,
                const std::string& metric) {
  for (const RobustnessRow& row : rows) {
    if (row.analysis == analysis && row.metric == metric) return row.value;
  }
  ADD_FAILURE() << "no row " << analysis << "," << metric;
  return kNaN;
}

std::vector<std::string> labels(const std::vector<RobustnessRow>& rows) {
  std::vector<std::string> result;
  for (const RobustnessRow& row : rows) result.push_back(row.analysis + "," + row.metric);
  return result;
}

const std::vector<std::string> kMatchingLabels = {
    "matching_ratio_1,pairs",    "matching_ratio_1,matched_cases",
    "matching_ratio_2,pairs",    "matching_ratio_2,matched_cases",
    "matching_caliper_15,pairs", "matching_caliper_15,matched_cases"};

std::vector<std::string> with_matching(std::vector<std::string> first) {
  first.insert(first.end(), kMatchingLabels.begin(), kMatchingLabels.end());
  return first;
}

TEST(RobustnessRows, RowCountsFollowMatchedRowsAndComponentData) {
  StageInputs none;
  EXPECT_EQ(labels(none.robustness_rows()), kMatchingLabels);

  StageInputs no_components;
  no_components.add(true, 10);
  EXPECT_EQ(labels(no_components.robustness_rows()),
            with_matching({"winsorized_99,annual_mean_gap", "trim_top_1pct,annual_mean_gap"}));

  StageInputs full;
  full.add(true, 10);
  full.components.find_or_create("p", 2010);
  EXPECT_EQ(labels(full.robustness_rows()),
            with_matching({"winsorized_99,annual_mean_gap", "trim_top_1pct,annual_mean_gap",
                           "full_lookback_proxy,annual_mean_gap",
                           "full_lookback_proxy,entry_year_cutoff"}));
}

// Scd rows of 40, 100 and 300 among zero-cost controls. With 51 rows the cap
// is the largest cost, so capping and trimming change nothing; with 52 it is
// the second-largest.
TEST(RobustnessRows, CapIsTheLargestCostUpTo51RowsAndTheSecondLargestAt52) {
  for (const int controls : {48, 49}) {
    StageInputs inputs;
    inputs.add(true, 300);
    for (int i = 0; i < controls; ++i) inputs.add(false, 0);
    inputs.add(true, 40);
    inputs.add(true, 100);
    const auto rows = inputs.robustness_rows();
    const double winsorized = value_of(rows, "winsorized_99", "annual_mean_gap");
    const double trimmed = value_of(rows, "trim_top_1pct", "annual_mean_gap");
    if (controls == 48) {  // 51 rows
      EXPECT_DOUBLE_EQ(winsorized, 440.0 / 3);
      EXPECT_DOUBLE_EQ(trimmed, 440.0 / 3);
    } else {  // 52 rows: the cap is 100
      EXPECT_DOUBLE_EQ(winsorized, 240.0 / 3);
      EXPECT_DOUBLE_EQ(trimmed, 70);
    }
  }
}

TEST(RobustnessRows, CapAtRow989Of1000) {
  // Costs 0..999 on alternating groups: the cap is 989.
  StageInputs inputs;
  for (int i = 0; i < 1000; ++i) inputs.add(i % 2 == 0, 999 - i);
  const auto rows = inputs.robustness_rows();
  // Scd rows hold the odd costs 999, 997, ..., 1; the others the even ones.
  double scd_capped = 0, other_capped = 0, scd_kept = 0, other_kept = 0;
  int scd_kept_rows = 0, other_kept_rows = 0;
  for (int cost = 0; cost < 1000; ++cost) {
    const bool scd = cost % 2 == 1;
    (scd ? scd_capped : other_capped) += std::min(cost, 989);
    if (cost <= 989) {
      (scd ? scd_kept : other_kept) += cost;
      ++(scd ? scd_kept_rows : other_kept_rows);
    }
  }
  EXPECT_DOUBLE_EQ(value_of(rows, "winsorized_99", "annual_mean_gap"),
                   scd_capped / 500 - other_capped / 500);
  EXPECT_DOUBLE_EQ(value_of(rows, "trim_top_1pct", "annual_mean_gap"),
                   scd_kept / scd_kept_rows - other_kept / other_kept_rows);
}

TEST(RobustnessRows, TrimmingKeepsEveryRowEqualToTheCap) {
  StageInputs inputs;
  for (int i = 0; i < 50; ++i) inputs.add(false, 1);
  inputs.add(true, 100);
  inputs.add(true, 100, 0.5);
  const auto rows = inputs.robustness_rows();
  EXPECT_DOUBLE_EQ(value_of(rows, "trim_top_1pct", "annual_mean_gap"), 99);
  EXPECT_DOUBLE_EQ(value_of(rows, "winsorized_99", "annual_mean_gap"), 99);
}

TEST(RobustnessRows, ASingleMatchedRowGivesItsCostAgainstZero) {
  for (const bool is_scd : {true, false}) {
    StageInputs inputs;
    inputs.add(is_scd, 7, 0.25);
    const auto rows = inputs.robustness_rows();
    const double expected = is_scd ? 7 : -7;
    EXPECT_EQ(value_of(rows, "winsorized_99", "annual_mean_gap"), expected);
    EXPECT_EQ(value_of(rows, "trim_top_1pct", "annual_mean_gap"), expected);
  }
}

TEST(RobustnessRows, NaNCostCountsAsTheCapWhenCappedAndIsLeftOutWhenTrimmed) {
  StageInputs inputs;
  inputs.add(true, 10);
  inputs.add(true, kNaN);
  inputs.add(false, 4);
  // Three rows: the cap is at index 2 of 4, 10, NaN: NaN itself, so no
  // number is above it and capping keeps every number; the NaN row counts as
  // the cap (NaN) in the capped mean.
  const auto three = inputs.robustness_rows();
  EXPECT_TRUE(std::isnan(value_of(three, "winsorized_99", "annual_mean_gap")));
  EXPECT_EQ(value_of(three, "trim_top_1pct", "annual_mean_gap"), 0.0);  // nothing is at most NaN

  // With 61 numbers the cap is a number (10): the NaN row counts as 10 when
  // capped and is left out when trimmed.
  StageInputs many;
  many.add(true, kNaN);
  many.add(true, 5);
  for (int i = 0; i < 60; ++i) many.add(false, 10);
  const auto rows = many.robustness_rows();
  EXPECT_DOUBLE_EQ(value_of(rows, "winsorized_99", "annual_mean_gap"), 7.5 - 10);
  EXPECT_DOUBLE_EQ(value_of(rows, "trim_top_1pct", "annual_mean_gap"), 5 - 10);
}

TEST(RobustnessRows, LookBackCutoffIsTheEarliestComponentYearPlusFive) {
  StageInputs inputs;
  inputs.components.find_or_create("late", 2012);
  inputs.components.find_or_create("early", 2001);
  inputs.components.find_or_create("late", 2003);
  inputs.add(true, 100, 1, 2005);   // before the cutoff: left out
  inputs.add(true, 30, 0.5, 2006);  // at the cutoff
  inputs.add(false, 10, 1, 2007);
  const auto rows = inputs.robustness_rows();
  EXPECT_EQ(value_of(rows, "full_lookback_proxy", "entry_year_cutoff"), 2006);
  EXPECT_DOUBLE_EQ(value_of(rows, "full_lookback_proxy", "annual_mean_gap"), 20);
}

TEST(RobustnessRows, LookBackCutoffNearTheLargestYearDoesNotOverflow) {
  StageInputs inputs;
  inputs.components.find_or_create("p", std::numeric_limits<std::int32_t>::max() - 1);
  inputs.add(true, 5, 1, std::numeric_limits<std::int32_t>::max());
  const auto rows = inputs.robustness_rows();
  EXPECT_EQ(value_of(rows, "full_lookback_proxy", "entry_year_cutoff"),
            static_cast<double>(std::numeric_limits<std::int32_t>::max()) + 4);
  EXPECT_EQ(value_of(rows, "full_lookback_proxy", "annual_mean_gap"), 0.0);
}

// Cases c1 (three controls within 10 days of its birth), c2 (one control 20
// days off), c3 (no control): under ratio 2 only c1 is matched, to two.
std::vector<PersonRecord> rerun_persons() {
  return {
      exposed(person("c1", "female", "101", date(2010, 1, 10)), date(2012, 6, 1)),
      person("k1", "female", "101", date(2010, 1, 12)),
      person("k2", "female", "101", date(2010, 1, 5)),
      person("k3", "female", "101", date(2010, 1, 18)),
      exposed(person("c2", "male", "202", date(2011, 3, 1)), date(2013, 6, 1)),
      person("k4", "male", "202", date(2011, 3, 21)),
      exposed(person("c3", "male", "303", date(2011, 3, 1)), date(2013, 6, 1)),
  };
}

TEST(RobustnessRows, MatchingReRunsReportPairsAndMatchedCases) {
  StageInputs inputs;
  inputs.persons = rerun_persons();
  inputs.config.matching.match_ratios = {4, 3, 2, 1};
  inputs.config.matching.match_caliper_days = 31;
  const MatchingSettings before = inputs.config.matching;
  const auto rows = inputs.robustness_rows();
  EXPECT_EQ(value_of(rows, "matching_ratio_1", "pairs"), 2);
  EXPECT_EQ(value_of(rows, "matching_ratio_1", "matched_cases"), 2);
  EXPECT_EQ(value_of(rows, "matching_ratio_2", "pairs"), 2);
  EXPECT_EQ(value_of(rows, "matching_ratio_2", "matched_cases"), 1);
  // Caliper 15 days with the configured ratios: c2's control is out of reach.
  EXPECT_EQ(value_of(rows, "matching_caliper_15", "matched_cases"), 1);
  EXPECT_EQ(value_of(rows, "matching_caliper_15", "pairs"), 3);
  EXPECT_EQ(inputs.config.matching, before);
}

TEST(RobustnessRows, UnusableMatchingSettingsGiveZeroCounts) {
  StageInputs inputs;
  inputs.persons = rerun_persons();
  inputs.config.matching.match_caliper_days = -1;  // kept by the two ratio re-runs
  inputs.config.matching.match_ratios = {0};       // kept by the caliper re-run
  const auto rows = inputs.robustness_rows();
  for (const RobustnessRow& row : rows) EXPECT_EQ(row.value, 0) << row.analysis << row.metric;
}

TEST(MatchingRunCounts, ThreadedRunsEqualRunsOneAfterAnother) {
  const std::vector<PersonRecord> persons = rerun_persons();
  const CohortWindow window;
  std::vector<MatchingSettings> runs(5);
  runs[0].match_ratios = {1};
  runs[1].match_ratios = {2};
  runs[2].match_caliper_days = 15;
  runs[3].match_ratios = {0};
  for (const std::uint64_t seed : {42U, 7U}) {
    const auto counts = matching_run_counts(persons, window, runs, seed, 5);
    ASSERT_EQ(counts.size(), runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const MatchingRunOutput run = run_case_control_matching(persons, window, runs[i], seed, 5);
      EXPECT_EQ(counts[i].pairs, run.pairs.size()) << i << " seed " << seed;
      EXPECT_EQ(counts[i].matched_cases, run.matched_case_ids.size()) << i << " seed " << seed;
    }
  }
  EXPECT_TRUE(matching_run_counts(persons, window, {}, 42, 5).empty());
}

// Over the persons within reach of the widest caliper, the runs of that caliper
// take every person as it is and the narrower ones test them again; the counts
// are those of runs over everyone.
TEST(MatchingRunCounts, RunsOverTheReachOfTheWidestCaliper) {
  std::vector<PersonRecord> persons = rerun_persons();
  persons.push_back(person("k5", "female", "101", date(2010, 2, 9)));  // 30 days from c1
  persons.push_back(person("far", "female", "101", date(2010, 6, 1)));
  persons.push_back(person("elsewhere", "female", "999", date(2010, 1, 10)));
  const CohortWindow window;
  std::vector<MatchingSettings> runs(4);
  runs[0].match_caliper_days = 40;
  runs[1].match_caliper_days = 40;
  runs[1].match_ratios = {2};
  runs[2].match_caliper_days = 15;
  runs[3].match_caliper_days = 0;
  const std::vector<PersonRecord> reach = persons_in_matching_reach(persons, window, 5, 40);
  ASSERT_LT(reach.size(), persons.size());
  const auto over_reach = matching_run_counts(reach, window, runs, 42, 5, 40);
  ASSERT_EQ(over_reach.size(), runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const MatchingRunOutput run =
        run_case_control_matching(persons, window, runs[i], 42, 5, MatchingSubjects::Everyone);
    EXPECT_EQ(over_reach[i].pairs, run.pairs.size()) << i;
    EXPECT_EQ(over_reach[i].matched_cases, run.matched_case_ids.size()) << i;
  }
}

}  // namespace
}  // namespace corvane

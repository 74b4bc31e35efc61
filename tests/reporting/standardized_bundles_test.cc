/*
 * Checks how descriptive_bundle_rows and protocol_bundle_rows flatten aggregate records into
 * StandardizedRow lists: one row per metric, the record's keys copied into the dimension columns,
 * source lists emitted in a fixed order, and optional bounds emitted only when present. Most tests
 * compare CSV text from bundle_records, which writes the bundle with write_csv_table into a
 * temporary folder and drops the header line. The other tests inspect the rows directly for
 * counts, metric names and values. Two helpers build filled-in records, and each test then changes
 * only the fields it is about. Each record's columns run domain, table, metric, value,
 * cohort_type, group, year, followup_year, component, age_band, sex, endpoint, model,
 * discount_rate, analysis.
 */
#include "reporting/standardized_bundles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "reporting/bundle_text.h"

namespace corvane {
namespace {

using testing::bundle_records;
using ::testing::ElementsAre;

// Gives every non-optional field a distinct value so each metric row can be told apart in the
// expected text, and leaves the interval bounds unset. median_cost of 0 shows that a zero value
// still yields a row, written as "0.0".
AnnualCostRow annual_row(std::int32_t year) {
  AnnualCostRow row;
  row.cohort_type = "full";
  row.year = year;
  row.group = "scd";
  row.persons = 250;
  row.person_years = 240;
  row.total_cost = 1000.5;
  row.mean_cost = 4.25;
  row.mean_cost_per_person = 4.0;
  row.median_cost = 0;
  row.share_of_total = 0.5;
  return row;
}

// Fills counts, the difference and the bootstrap draws, but leaves bounds, discount rate and
// component unset. The status argument is what the fit_failed metric is derived from.
TwoPartModelRow model_row(std::string endpoint, std::string model, std::string status) {
  TwoPartModelRow row;
  row.endpoint = std::move(endpoint);
  row.model = std::move(model);
  row.n_rows = 100;
  row.n_positive = 60;
  row.adjusted_mean_diff = 12.5;
  row.fit_status = std::move(status);
  row.bootstrap_successful_draws = 199;
  row.bootstrap_requested_draws = 200;
  return row;
}

// Seven metrics appear in field order. The tail holds cohort_type, group and year, then eight
// empty fields from followup_year to analysis. Whole values are written with one decimal place, so
// 250 becomes "250.0".
TEST(DescriptiveBundle, AnnualRowWithoutBoundsGivesSevenRows) {
  DescriptiveAggregates aggregates;
  aggregates.annual_by_scd.push_back(annual_row(2019));
  const std::string tail = ",full,scd,2019,,,,,,,,";
  EXPECT_THAT(bundle_records(descriptive_bundle_rows(aggregates)),
              ElementsAre("descriptive,descriptive_annual_by_scd,persons,250.0" + tail,
                          "descriptive,descriptive_annual_by_scd,person_years,240.0" + tail,
                          "descriptive,descriptive_annual_by_scd,total_cost,1000.5" + tail,
                          "descriptive,descriptive_annual_by_scd,mean_cost,4.25" + tail,
                          "descriptive,descriptive_annual_by_scd,mean_cost_per_person,4.0" + tail,
                          "descriptive,descriptive_annual_by_scd,median_cost,0.0" + tail,
                          "descriptive,descriptive_annual_by_scd,share_of_total,0.5" + tail));
}

// The two bounds are set in the opposite order to the one they are emitted in. They come out in
// column order after the seven plain metrics, giving 7 + 2 = 9 rows. The NaN lower bound is still
// emitted, because presence rather than the value decides.
TEST(DescriptiveBundle, AnnualIntervalRowsOnlyForPresentBoundsInColumnOrder) {
  DescriptiveAggregates aggregates;
  AnnualCostRow row = annual_row(2019);
  row.mean_cost_per_person_ci_high = 6.5;
  row.mean_cost_ci_low = std::nan("");  // present, so pushed even though NaN
  aggregates.annual_by_scd.push_back(row);
  const auto bundle = descriptive_bundle_rows(aggregates);
  ASSERT_EQ(bundle.size(), 9u);
  EXPECT_EQ(bundle[7].metric, "mean_cost_ci_low");
  EXPECT_TRUE(std::isnan(bundle[7].value));
  EXPECT_EQ(bundle[8].metric, "mean_cost_per_person_ci_high");
  EXPECT_EQ(bundle[8].value, 6.5);
}

// A follow-up record's year goes into the followup_year column and leaves year empty. Only the
// first five metrics are emitted, so the set mean_cost_ci_low never appears. The tail is
// cohort_type matched, group non_scd, an empty year, followup_year 3 and seven empty fields.
TEST(DescriptiveBundle, FollowUpRowsCarryTheFollowUpYearAndNoYear) {
  DescriptiveAggregates aggregates;
  AnnualCostRow row = annual_row(3);
  row.cohort_type = "matched";
  row.group = "non_scd";
  row.mean_cost_ci_low = 1;  // the follow-up rows carry no interval, median or share
  aggregates.followup_annual_by_scd.push_back(row);
  const std::string tail = ",matched,non_scd,,3,,,,,,,";
  const std::string head = "descriptive,descriptive_followup_annual_by_scd,";
  EXPECT_THAT(bundle_records(descriptive_bundle_rows(aggregates)),
              ElementsAre(head + "persons,250.0" + tail, head + "person_years,240.0" + tail,
                          head + "total_cost,1000.5" + tail, head + "mean_cost,4.25" + tail,
                          head + "mean_cost_per_person,4.0" + tail));
}

// The sex record sets its later fields to 99, and none of these show up, so sex rows carry only
// four metrics. Component, age-band and sex records each fill their own dimension column. Gap
// records leave group empty and put the gap's metric name in the last column, analysis. Zero
// totals and a zero ratio still produce rows.
TEST(DescriptiveBundle, SexComponentAgeBandAndGapRows) {
  DescriptiveAggregates aggregates;
  aggregates.annual_sex_by_scd.push_back(AnnualSexCostRow{.cohort_type = "full",
                                                          .year = 2015,
                                                          .group = "scd",
                                                          .sex = "female",
                                                          .persons = 3,
                                                          .person_years = 2,
                                                          .total_cost = 10,
                                                          .mean_cost = 5,
                                                          .mean_cost_per_person = 99,
                                                          .median_cost = 99,
                                                          .share_of_total = 99,
                                                          .mean_cost_ci_low = 99,
                                                          .mean_cost_ci_high = 99,
                                                          .mean_cost_per_person_ci_low = 99,
                                                          .mean_cost_per_person_ci_high = 99});
  aggregates.component_by_scd.push_back(ComponentCostRow{.cohort_type = "full",
                                                         .year = 2015,
                                                         .group = "non_scd",
                                                         .component = "primary_care",
                                                         .total_cost = 7,
                                                         .share_of_group = 0.25,
                                                         .mean_cost = 3.5});
  aggregates.ageband_by_scd.push_back(AgeBandCostRow{.cohort_type = "matched",
                                                     .year = 2016,
                                                     .group = "scd",
                                                     .age_band = "12-17",
                                                     .person_years = 4,
                                                     .total_cost = 8,
                                                     .mean_cost = 2});
  aggregates.gap_by_scd.push_back(GapRow{.cohort_type = "full",
                                         .year = 2017,
                                         .metric = "mean_cost_per_person_year",
                                         .scd_value = 3,
                                         .non_scd_value = 2,
                                         .diff = 1,
                                         .ratio = 1.5});
  aggregates.component_gap_by_scd.push_back(ComponentGapRow{.cohort_type = "matched",
                                                            .year = 2018,
                                                            .component = "lpr",
                                                            .scd_total = 6,
                                                            .non_scd_total = 0,
                                                            .diff = 6,
                                                            .ratio = 0});
  // Adjacent string literals are joined by the compiler, so a field split across two literals,
  // such as "primary_" "care", is a single field in the expected text.
  EXPECT_THAT(
      bundle_records(descriptive_bundle_rows(aggregates)),
      ElementsAre(
          "descriptive,descriptive_annual_sex_by_scd,persons,3.0,full,scd,2015,,,,female,,,,",
          "descriptive,descriptive_annual_sex_by_scd,person_years,2.0,full,scd,2015,,,,female,,,,",
          "descriptive,descriptive_annual_sex_by_scd,total_cost,10.0,full,scd,2015,,,,female,,,,",
          "descriptive,descriptive_annual_sex_by_scd,mean_cost,5.0,full,scd,2015,,,,female,,,,",
          "descriptive,descriptive_component_by_scd,total_cost,7.0,full,non_scd,2015,,primary_care,"
          ",,,,,",
          "descriptive,descriptive_component_by_scd,share_of_group,0.25,full,non_scd,2015,,primary_"
          "care,,,,,,",
          "descriptive,descriptive_component_by_scd,mean_cost,3.5,full,non_scd,2015,,primary_care,,"
          ",,,,",
          "descriptive,descriptive_ageband_by_scd,person_years,4.0,matched,scd,2016,,,12-17,,,,,",
          "descriptive,descriptive_ageband_by_scd,total_cost,8.0,matched,scd,2016,,,12-17,,,,,",
          "descriptive,descriptive_ageband_by_scd,mean_cost,2.0,matched,scd,2016,,,12-17,,,,,",
          "descriptive,descriptive_gap_by_scd,scd_value,3.0,full,,2017,,,,,,,,mean_cost_per_person_"
          "year",
          "descriptive,descriptive_gap_by_scd,non_scd_value,2.0,full,,2017,,,,,,,,mean_cost_per_"
          "person_year",
          "descriptive,descriptive_gap_by_scd,diff,1.0,full,,2017,,,,,,,,mean_cost_per_person_year",
          "descriptive,descriptive_gap_by_scd,ratio,1.5,full,,2017,,,,,,,,mean_cost_per_person_"
          "year",
          "descriptive,descriptive_component_gap_by_scd,scd_total,6.0,matched,,2018,,lpr,,,,,,",
          "descriptive,descriptive_component_gap_by_scd,non_scd_total,0.0,matched,,2018,,lpr,,,,,,",
          "descriptive,descriptive_component_gap_by_scd,diff,6.0,matched,,2018,,lpr,,,,,,",
          "descriptive,descriptive_component_gap_by_scd,ratio,0.0,matched,,2018,,lpr,,,,,,"));
}

// The seven lists in their fixed order, whatever order the aggregates hold them in,
// and rows of one list in list order.
TEST(DescriptiveBundle, SourceListsInOrderAndRowCountsPerList) {
  // The lists are filled in the reverse of their expected output order. resize(1) adds one default
  // record to each, and a default record has no optional bounds.
  DescriptiveAggregates aggregates;
  aggregates.component_gap_by_scd.resize(1);
  aggregates.gap_by_scd.resize(1);
  aggregates.ageband_by_scd.resize(1);
  aggregates.component_by_scd.resize(1);
  aggregates.annual_sex_by_scd.resize(1);
  aggregates.followup_annual_by_scd.resize(1);
  // Two annual records in descending year order check that rows within one list keep list order
  // rather than being sorted.
  aggregates.annual_by_scd = {annual_row(2011), annual_row(2010)};
  std::vector<std::string> tables;
  for (const StandardizedRow& row : descriptive_bundle_rows(aggregates)) {
    EXPECT_EQ(row.domain, "descriptive");
    // Consecutive equal table names are collapsed into one entry. A list emitted out of order, or
    // split in two, would therefore show up as an extra or misplaced entry.
    if (tables.empty() || tables.back() != row.table) tables.push_back(row.table);
  }
  EXPECT_THAT(tables, ElementsAre("descriptive_annual_by_scd", "descriptive_followup_annual_by_scd",
                                  "descriptive_annual_sex_by_scd", "descriptive_component_by_scd",
                                  "descriptive_ageband_by_scd", "descriptive_gap_by_scd",
                                  "descriptive_component_gap_by_scd"));
  const auto bundle = descriptive_bundle_rows(aggregates);
  // The count is 2 annual records × 7, then follow-up 5, sex 4, component 3, age band 3, gap 4 and
  // component gap 4, for 37 rows.
  EXPECT_EQ(bundle.size(), 2 * 7 + 5 + 4 + 3 + 3 + 4 + 4u);
  // Each annual record yields seven rows, so index 0 is the first row of the 2011 record and index
  // 7 is the first row of the 2010 record.
  EXPECT_EQ(bundle[0].dimensions.year, 2011);
  EXPECT_EQ(bundle[7].dimensions.year, 2010);
}

// An aggregate with every list empty produces no rows in either domain.
TEST(DescriptiveBundle, EmptyAggregatesGiveNoRows) {
  EXPECT_TRUE(descriptive_bundle_rows(DescriptiveAggregates{}).empty());
  EXPECT_TRUE(protocol_bundle_rows(ModelingOutputs{}).empty());
}

// Each primary outcome yields ten metrics. A nullopt discount rate leaves the discount_rate column
// empty, and 0.03 is written as given. Counts such as scd_n_persons are written as doubles, for
// example "42.0".
TEST(ProtocolBundle, PrimaryOutcomeRowsCarryTheirDiscountRate) {
  ModelingOutputs models;
  models.primary_outcomes.push_back(
      PrimaryOutcomeRow{.endpoint = "annual_mean_cost_per_person_year",
                        .discount_rate = std::nullopt,
                        .scd_value = 5,
                        .non_scd_value = 4,
                        .diff = 1,
                        .ratio = 1.25,
                        .scd_n_persons = 42,
                        .non_scd_n_persons = 84,
                        .scd_observed_person_years = 40.5,
                        .non_scd_observed_person_years = 80.25,
                        .scd_partial_year_share = 0.125,
                        .non_scd_partial_year_share = 0.0625});
  // The copy keeps every value, so the two outcomes differ only in endpoint and discount rate.
  PrimaryOutcomeRow cumulative = models.primary_outcomes[0];
  cumulative.endpoint = "cumulative_10y_mean_cost";
  cumulative.discount_rate = 0.03;
  models.primary_outcomes.push_back(cumulative);

  const auto records = bundle_records(protocol_bundle_rows(models));
  // 2 outcomes × 10 metrics = 20 records. The first ten belong to the annual outcome because rows
  // keep list order.
  ASSERT_EQ(records.size(), 20u);
  // Seven empty fields run from cohort_type to sex, then the endpoint, then empty model,
  // discount_rate and analysis.
  const std::string annual_tail = ",,,,,,,,annual_mean_cost_per_person_year,,,";
  const std::string head = "protocol,protocol_primary_outcomes,";
  EXPECT_THAT(
      std::vector<std::string>(records.begin(), records.begin() + 10),
      ElementsAre(head + "scd_value,5.0" + annual_tail, head + "non_scd_value,4.0" + annual_tail,
                  head + "diff,1.0" + annual_tail, head + "ratio,1.25" + annual_tail,
                  head + "scd_n_persons,42.0" + annual_tail,
                  head + "non_scd_n_persons,84.0" + annual_tail,
                  head + "scd_observed_person_years,40.5" + annual_tail,
                  head + "non_scd_observed_person_years,80.25" + annual_tail,
                  head + "scd_partial_year_share,0.125" + annual_tail,
                  head + "non_scd_partial_year_share,0.0625" + annual_tail));
  for (std::size_t i = 10; i < 20; ++i) {
    // Each cumulative record ends with its endpoint, an empty model, discount_rate 0.03 and an
    // empty analysis.
    EXPECT_TRUE(records[i].ends_with(",,,,,,,,cumulative_10y_mean_cost,,0.03,")) << records[i];
  }
}

// All three model lists get bounds, but only the annual model emits ci_low and ci_high, after
// fit_failed. The cumulative model carries its 0.035 discount rate, and the component model fills
// the component column. The component model's NaN difference is still emitted as "NaN", and its
// "fit_failed" status gives fit_failed 1.0.
TEST(ProtocolBundle, OnlyAnnualModelsCarryTheirInterval) {
  ModelingOutputs models;
  TwoPartModelRow annual = model_row("annual_person_year_total_cost", "two_part", "ok");
  annual.ci_low = -1.5;
  annual.ci_high = 30;
  models.annual_models.push_back(annual);
  TwoPartModelRow cumulative = model_row("cumulative_10y", "lognormal", "ok");
  cumulative.discount_rate = 0.035;
  cumulative.ci_low = -1.5;
  cumulative.ci_high = 30;
  models.cumulative_models.push_back(cumulative);
  TwoPartModelRow component = model_row("component", "two_part", "fit_failed");
  component.component = "hospital_drugs";
  component.adjusted_mean_diff = std::nan("");
  component.ci_low = 1;
  component.ci_high = 2;
  models.component_models.push_back(component);

  const std::string annual_tail = ",,,,,,,,annual_person_year_total_cost,two_part,,";
  const std::string cumulative_tail = ",,,,,,,,cumulative_10y,lognormal,0.035,";
  const std::string component_tail = ",,,,,hospital_drugs,,,component,two_part,,";
  const std::string annual_head = "protocol,protocol_two_part_annual_models,";
  const std::string cumulative_head = "protocol,protocol_two_part_cumulative_models,";
  const std::string component_head = "protocol,protocol_two_part_component_models,";
  EXPECT_THAT(bundle_records(protocol_bundle_rows(models)),
              ElementsAre(annual_head + "n_rows,100.0" + annual_tail,
                          annual_head + "n_positive,60.0" + annual_tail,
                          annual_head + "adjusted_mean_diff,12.5" + annual_tail,
                          annual_head + "bootstrap_successful_draws,199.0" + annual_tail,
                          annual_head + "bootstrap_requested_draws,200.0" + annual_tail,
                          annual_head + "fit_failed,0.0" + annual_tail,
                          annual_head + "ci_low,-1.5" + annual_tail,
                          annual_head + "ci_high,30.0" + annual_tail,
                          cumulative_head + "n_rows,100.0" + cumulative_tail,
                          cumulative_head + "n_positive,60.0" + cumulative_tail,
                          cumulative_head + "adjusted_mean_diff,12.5" + cumulative_tail,
                          cumulative_head + "bootstrap_successful_draws,199.0" + cumulative_tail,
                          cumulative_head + "bootstrap_requested_draws,200.0" + cumulative_tail,
                          cumulative_head + "fit_failed,0.0" + cumulative_tail,
                          component_head + "n_rows,100.0" + component_tail,
                          component_head + "n_positive,60.0" + component_tail,
                          component_head + "adjusted_mean_diff,NaN" + component_tail,
                          component_head + "bootstrap_successful_draws,199.0" + component_tail,
                          component_head + "bootstrap_requested_draws,200.0" + component_tail,
                          component_head + "fit_failed,1.0" + component_tail));
}

// Without bounds an annual model yields only its six base metrics.
TEST(ProtocolBundle, AnnualModelWithoutBoundsGivesSixRows) {
  ModelingOutputs models;
  models.annual_models.push_back(model_row("annual_person_year_total_cost", "lognormal", "ok"));
  EXPECT_EQ(protocol_bundle_rows(models).size(), 6u);
}

// Only the exact text "ok" gives 0. The comparison is case-sensitive and ignores nothing, so "OK",
// "ok " with a trailing space and the empty text all give 1.
TEST(ProtocolBundle, FitFailedIsZeroOnlyForOk) {
  const struct {
    const char* status;
    double fit_failed;
  } cases[] = {{"ok", 0}, {"fit_failed", 1}, {"not_applicable", 1}, {"OK", 1}, {"ok ", 1}, {"", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    ModelingOutputs models;
    models.component_models.push_back(model_row("component", "two_part", c.status));
    const auto bundle = protocol_bundle_rows(models);
    // With no bounds a component model yields six rows, and fit_failed is the sixth of them.
    ASSERT_EQ(bundle.size(), 6u);
    EXPECT_EQ(bundle[5].metric, "fit_failed");
    EXPECT_EQ(bundle[5].value, c.fit_failed);
  }
}

// A diagnostics record yields thirteen metrics in field order, with its component and endpoint
// filled and the nullopt discount rate left empty. Each robustness record yields one row: the
// record's metric becomes the row's metric and its analysis fills the analysis column. An
// expanded-age record yields four metrics, with dx_age_band in age_band and the fixed text
// expanded_age_0_17 in analysis.
TEST(ProtocolBundle, DiagnosticsRobustnessAndExpandedAgeRows) {
  ModelingOutputs models;
  models.diagnostics.push_back(ModelInputDiagnosticsRow{.endpoint = "component",
                                                        .component = "lmdb",
                                                        .discount_rate = std::nullopt,
                                                        .n_rows = 10,
                                                        .n_finite = 9,
                                                        .n_non_finite = 1,
                                                        .n_negative = 0,
                                                        .n_zero = 4,
                                                        .n_positive = 5,
                                                        .positive_share = 0.5,
                                                        .zero_share = 0.375,
                                                        .mean_outcome = 12,
                                                        .sd_outcome = 3,
                                                        .min_outcome = 0,
                                                        .max_outcome = 40,
                                                        .n_unique_values = 6});
  models.robustness.push_back(
      RobustnessRow{.analysis = "matching_ratio_2", .metric = "pairs", .value = 80});
  models.robustness.push_back(
      RobustnessRow{.analysis = "winsorized_99", .metric = "annual_mean_gap", .value = -2.5});
  models.expanded_age_rows.push_back(
      ExpandedAgeResultRow{.dx_age_band = "6-11", .scd = 9, .non_scd = 6, .diff = 3, .ratio = 1.5});

  const std::string diagnostics = "protocol,protocol_model_input_diagnostics,";
  const std::string tail = ",,,,,lmdb,,,component,,,";
  const std::string age = "protocol,protocol_expanded_age_0_17_results,";
  // Five empty fields from cohort_type to component come first, then the age band, four empty
  // fields, and the analysis text.
  const std::string age_tail = ",,,,,,6-11,,,,,expanded_age_0_17";
  EXPECT_THAT(
      bundle_records(protocol_bundle_rows(models)),
      ElementsAre(
          diagnostics + "n_rows,10.0" + tail, diagnostics + "n_finite,9.0" + tail,
          diagnostics + "n_non_finite,1.0" + tail, diagnostics + "n_negative,0.0" + tail,
          diagnostics + "n_zero,4.0" + tail, diagnostics + "n_positive,5.0" + tail,
          diagnostics + "positive_share,0.5" + tail, diagnostics + "zero_share,0.375" + tail,
          diagnostics + "mean_outcome,12.0" + tail, diagnostics + "sd_outcome,3.0" + tail,
          diagnostics + "min_outcome,0.0" + tail, diagnostics + "max_outcome,40.0" + tail,
          diagnostics + "n_unique_values,6.0" + tail,
          "protocol,protocol_robustness_results,pairs,80.0,,,,,,,,,,,matching_ratio_2",
          "protocol,protocol_robustness_results,annual_mean_gap,-2.5,,,,,,,,,,,winsorized_99",
          age + "scd,9.0" + age_tail, age + "non_scd,6.0" + age_tail, age + "diff,3.0" + age_tail,
          age + "ratio,1.5" + age_tail));
}

// Protocol lists are filled in reverse output order with one default record each, and the check
// collapses repeated table names as in the descriptive test.
TEST(ProtocolBundle, SourceListsInOrder) {
  ModelingOutputs models;
  models.expanded_age_rows.resize(1);
  models.robustness.resize(1);
  models.diagnostics.resize(1);
  models.component_models.resize(1);
  models.cumulative_models.resize(1);
  models.annual_models.resize(1);
  models.primary_outcomes.resize(1);
  std::vector<std::string> tables;
  for (const StandardizedRow& row : protocol_bundle_rows(models)) {
    EXPECT_EQ(row.domain, "protocol");
    if (tables.empty() || tables.back() != row.table) tables.push_back(row.table);
  }
  EXPECT_THAT(tables,
              ElementsAre("protocol_primary_outcomes", "protocol_two_part_annual_models",
                          "protocol_two_part_cumulative_models",
                          "protocol_two_part_component_models", "protocol_model_input_diagnostics",
                          "protocol_robustness_results", "protocol_expanded_age_0_17_results"));
  // The per-record counts are primary 10, annual model 6 (no bounds), cumulative 6, component 6,
  // diagnostics 13, robustness 1 and expanded age 4, for 46 rows.
  EXPECT_EQ(protocol_bundle_rows(models).size(), 10 + 6 + 6 + 6 + 13 + 1 + 4u);
}

// Counts are converted with round-to-nearest. The uint64 maximum, 2^64 − 1, has no exact double,
// and its nearest double is 2^64.
TEST(ProtocolBundle, CountsBecomeTheNearestDouble) {
  ModelingOutputs models;
  TwoPartModelRow row = model_row("component", "two_part", "ok");
  row.n_rows = std::numeric_limits<std::uint64_t>::max();
  row.n_positive = (std::uint64_t{1} << 53) + 1;  // halfway: to the even neighbour 2^53
  models.component_models.push_back(row);
  const auto bundle = protocol_bundle_rows(models);
  EXPECT_EQ(bundle[0].value, 18446744073709551616.0);
  EXPECT_EQ(bundle[1].value, 9007199254740992.0);
}

}  // namespace
}  // namespace corvane

/*
 * Checks the markdown summary that analysis_summary_text builds from run settings, persons,
 * matched pairs, model results and disclosure rows. summary_of hands the parts of a SummaryInputs
 * to it, and primary_row and model_row give rows with fixed figures that each test changes only
 * where it checks something. The first test pins the whole text of one run; the rest check single
 * lines: how numbers round, how NaN and infinities are shown, which disclosure statuses are
 * counted, and that paths and texts are written without escaping.
 */
#include "reporting/analysis_summary_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "reporting/summary_inputs.h"
#include "support/lines.h"

namespace corvane {
namespace {

using ::testing::HasSubstr;
using testing::SummaryInputs;

std::string summary_of(const SummaryInputs& in) {
  return analysis_summary_text(in.settings(), in.persons, in.matched, in.models,
                               in.disclosure_rows);
}

// The figures are exact in binary, so the roundings are real ties that go to the even digit:
// 500.03125 at four decimals gives 500.0312, 1100.125 at two gives 1100.12, and 0.0625 at three
// gives 0.062.
PrimaryOutcomeRow primary_row(std::string endpoint, std::optional<double> rate) {
  return PrimaryOutcomeRow{.endpoint = std::move(endpoint),
                           .discount_rate = rate,
                           .scd_value = 1500,
                           .non_scd_value = 1000,
                           .diff = 500.03125,
                           .ratio = 1.5,
                           .scd_n_persons = 1234,
                           .non_scd_n_persons = 2468,
                           .scd_observed_person_years = 1100.125,
                           .non_scd_observed_person_years = 2200.5,
                           .scd_partial_year_share = 0.0625,
                           .non_scd_partial_year_share = 0.5};
}

// Status ok and 198 of 200 draws let other tests match "bootstrap=198/200" unchanged; fit_error is
// left unset, which is shown as error=none.
TwoPartModelRow model_row(std::string model, double diff) {
  TwoPartModelRow row;
  row.endpoint = "annual_person_year_total_cost";
  row.model = std::move(model);
  row.n_rows = 10;
  row.adjusted_mean_diff = diff;
  row.fit_status = "ok";
  row.bootstrap_successful_draws = 198;
  row.bootstrap_requested_draws = 200;
  return row;
}

TEST(AnalysisSummaryText, WholeTextOfARun) {
  SummaryInputs in;
  // The expected text shows 1998 as the total cohort persons and 45 as the eligible exposed cases.
  in.add_persons(1998, 45);
  // Three pairs over cases c1 and c2 and controls k1 to k3 give pairs=3, exposed cases=2 and
  // controls=3: a case in two pairs is counted once.
  in.add_pair("c1", "k1");
  in.add_pair("c1", "k2");
  in.add_pair("c2", "k3");
  // The latest panel year is the largest, 2015, not the last one added, 2013.
  in.add_panel_years({2012, 2015, 2013});
  // A primary row with no discount rate gets no "(discount=...)" after its endpoint name.
  in.models.primary_outcomes.push_back(primary_row("annual_mean_cost_per_person_year", {}));
  in.models.primary_outcomes.push_back(primary_row("cumulative_10y_mean_cost", 0.03));
  // 123.45675 and 250.00005 lie just below their midpoints in binary.
  TwoPartModelRow two_part = model_row("two_part", 123.45675);
  two_part.ci_low = -10.5;
  two_part.ci_high = 250.00005;
  in.models.annual_models.push_back(two_part);
  // A NaN diff is shown as NA, and with neither CI bound set both read NA; the fit error text
  // follows error= as it is, commas included.
  TwoPartModelRow lognormal = model_row("lognormal", std::nan(""));
  lognormal.fit_status = "fit_failed";
  lognormal.fit_error = "design matrix is singular, 3 columns";
  lognormal.bootstrap_successful_draws = 0;
  in.models.annual_models.push_back(lognormal);
  // A cumulative model line names its discount rate before the model, "cumulative discount=0.035
  // two_part", and not its endpoint.
  TwoPartModelRow cumulative = model_row("two_part", -0.125);
  cumulative.endpoint = "cumulative_10y";
  cumulative.discount_rate = 0.035;
  in.models.cumulative_models.push_back(cumulative);
  // Component models and diagnostics have no line.
  in.models.component_models.push_back(model_row("two_part", 1));
  in.models.diagnostics.resize(2);
  // Only the first status counts as blocked and the two exported_masked as masked, so blocked=1
  // and masked=2; min-cell=5 comes from the default settings.
  in.add_disclosure("a.csv", "blocked_individual_level");
  in.add_disclosure("b.csv", "exported_masked");
  in.add_disclosure("c.csv", "exported_masked");
  in.add_disclosure("d.csv", "exported");

  // Every endpoint and model line is followed by a blank line, and each section adds one more, so
  // two blank lines come before the next heading.
  EXPECT_EQ(summary_of(in),
            "# Study Protocol Analysis Summary\n"
            "\n"
            "- Input directory: `in`\n"
            "- Output directory: `out`\n"
            "- Safe-download directory: `out/safe_download`\n"
            "- Tariff profile: `dkk_proxy_v1`\n"
            "- Tariff profile description: Proxy tariffs\n"
            "- Tariff metadata table: `protocol_tariff_metadata.csv`\n"
            "- Total cohort persons: 1998\n"
            "- Eligible exposed cases (age 0-5): 45\n"
            "- Matched pairs: 3\n"
            "- Matched exposed cases: 2\n"
            "- Matched controls: 3\n"
            "- Follow-up years: 10\n"
            "- Latest calendar year in panel: 2015\n"
            "\n"
            "## Primary protocol endpoints\n"
            "- annual_mean_cost_per_person_year: diff=500.0312, ratio=1.5000, scd_n=1234, "
            "non_scd_n=2468, scd_obs_py=1100.12, non_scd_obs_py=2200.50, scd_partial_share=0.062, "
            "non_scd_partial_share=0.500\n"
            "\n"
            "- cumulative_10y_mean_cost (discount=0.03): diff=500.0312, ratio=1.5000, "
            "scd_n=1234, non_scd_n=2468, scd_obs_py=1100.12, non_scd_obs_py=2200.50, "
            "scd_partial_share=0.062, non_scd_partial_share=0.500\n"
            "\n"
            "\n"
            "## Two-part models\n"
            "- Pre-fit diagnostics table: `protocol_model_input_diagnostics.csv`\n"
            "\n"
            "- annual two_part: status=ok, adjusted_mean_diff=123.4567, 95% CI [-10.5000, "
            "250.0000], bootstrap=198/200, error=none\n"
            "\n"
            "- annual lognormal: status=fit_failed, adjusted_mean_diff=NA, 95% CI [NA, NA], "
            "bootstrap=0/200, error=design matrix is singular, 3 columns\n"
            "\n"
            "- cumulative discount=0.035 two_part: status=ok, adjusted_mean_diff=-0.1250, 95% CI "
            "[NA, NA], bootstrap=198/200, error=none\n"
            "\n"
            "\n"
            "## Disclosure\n"
            "- Disclosure control: blocked files=1, masked files=2, min-cell=5\n"
            "\n");
}

TEST(AnalysisSummaryText, WithoutRowsTheSectionsFollowEachOther) {
  SummaryInputs in;  // no persons, no pairs, no panel rows, stage 12 skipped
  // The min-cell value appears unchanged as min-cell=11 in the disclosure line.
  in.config.disclosure.min_cell = 11;
  // With no panel rows the latest calendar year falls back to the exposure window's end, 2016.
  in.config.window.exposure_end_year = 2016;
  const std::string text = summary_of(in);
  EXPECT_THAT(text,
              HasSubstr("- Total cohort persons: 0\n"
                        "- Eligible exposed cases (age 0-5): 0\n"
                        "- Matched pairs: 0\n"
                        "- Matched exposed cases: 0\n"
                        "- Matched controls: 0\n"
                        "- Follow-up years: 10\n"
                        "- Latest calendar year in panel: 2016\n"
                        "\n"
                        "## Primary protocol endpoints\n"
                        "\n"
                        "## Two-part models\n"
                        "- Pre-fit diagnostics table: `protocol_model_input_diagnostics.csv`\n"
                        "\n"
                        "\n"
                        "## Disclosure\n"
                        "- Disclosure control: blocked files=0, masked files=0, "
                        "min-cell=11\n\n"));
  // Nothing follows the disclosure line and its blank line.
  EXPECT_TRUE(text.ends_with("min-cell=11\n\n"));
}

TEST(AnalysisSummaryText, LatestPanelYearIsTheLargestOfAllRows) {
  const struct {
    std::vector<std::int32_t> years;
    std::string line;
  } cases[] = {
      {{}, "- Latest calendar year in panel: 2016"},  // the exposure window's end
      {{2009}, "- Latest calendar year in panel: 2009"},
      {{2020, 2011, 2019}, "- Latest calendar year in panel: 2020"},
      {{-3, -7}, "- Latest calendar year in panel: -3"},
  };
  // Rows replace the fallback rather than join it in the maximum: in the whole-run test 2015 wins
  // over the default window end 2016, and {-3, -7} gives -3, so the maximum does not start from
  // zero.
  for (const auto& c : cases) {
    SummaryInputs in;
    in.add_panel_years(c.years);
    EXPECT_THAT(testing::lines_of(summary_of(in)), ::testing::Contains(c.line));
  }
}

// A NaN or infinite adjusted diff reads NA, but the CI bounds show NaN, inf and -inf as they are;
// -0.00004 keeps its sign as -0.0000, and 0.03125 rounds to even as 0.0312.
TEST(AnalysisSummaryText, ModelLineNumberTexts) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double diff;
    std::optional<double> low;
    std::optional<double> high;
    std::optional<std::string> error;
    std::string text;
  } cases[] = {
      {0.03125,
       {},
       {},
       {},
       "adjusted_mean_diff=0.0312, 95% CI [NA, NA], bootstrap=198/200, error=none"},
      {std::nan(""), 1.0, 2.0, "",
       "adjusted_mean_diff=NA, 95% CI [1.0000, 2.0000], bootstrap=198/200, error="},
      {inf, std::nan(""), inf, "x",
       "adjusted_mean_diff=NA, 95% CI [NaN, inf], bootstrap=198/200, error=x"},
      {-inf,
       -inf,
       0.0,
       {},
       "adjusted_mean_diff=NA, 95% CI [-inf, 0.0000], bootstrap=198/200, error=none"},
      {-0.00004,
       {},
       {},
       {},
       "adjusted_mean_diff=-0.0000, 95% CI [NA, NA], bootstrap=198/200, error=none"},
  };
  for (const auto& c : cases) {
    SummaryInputs in;
    TwoPartModelRow row = model_row("two_part", c.diff);
    row.ci_low = c.low;
    row.ci_high = c.high;
    // An empty error string gives "error=" with nothing after it, while an unset one gives
    // "error=none".
    row.fit_error = c.error;
    in.models.annual_models.push_back(row);
    EXPECT_THAT(summary_of(in), HasSubstr("- annual two_part: status=ok, " + c.text + "\n\n"));
  }
}

// Discount rates are written in shortest plain form with no trailing zeros: 1.0 as 1, and 0.1 +
// 0.2 as 0.30000000000000004; an unset rate reads 0.
TEST(AnalysisSummaryText, DiscountRatesInPlainForm) {
  const struct {
    std::optional<double> rate;
    std::string cumulative;
  } cases[] = {{{}, "0"},        {0.0, "0"}, {0.03, "0.03"},
               {0.035, "0.035"}, {1.0, "1"}, {0.1 + 0.2, "0.30000000000000004"}};
  for (const auto& c : cases) {
    SummaryInputs in;
    TwoPartModelRow row = model_row("lognormal", 1);
    row.discount_rate = c.rate;
    in.models.cumulative_models.push_back(row);
    // Only cases with a rate get a primary endpoint row, so the unset case checks the cumulative
    // model line alone.
    if (c.rate)
      in.models.primary_outcomes.push_back(primary_row("cumulative_10y_mean_cost", c.rate));
    const std::string text = summary_of(in);
    EXPECT_THAT(text, HasSubstr("- cumulative discount=" + c.cumulative + " lognormal: status=ok"));
    if (c.rate) {
      EXPECT_THAT(text,
                  HasSubstr("- cumulative_10y_mean_cost (discount=" + c.cumulative + "): diff="));
    }
  }
}

TEST(AnalysisSummaryText, EndpointLineKeepsNaNAndInfinities) {
  SummaryInputs in;
  // Unlike a model line, the endpoint line keeps -inf and NaN instead of writing NA, and 0.9995
  // rounds up to 1.000.
  PrimaryOutcomeRow row = primary_row("annual_mean_cost_per_person_year", {});
  row.diff = -std::numeric_limits<double>::infinity();
  row.ratio = std::nan("");
  row.scd_partial_year_share = 0.0625;      // a tie at three decimals
  row.non_scd_partial_year_share = 0.9995;  // just above the midpoint in binary
  in.models.primary_outcomes.push_back(row);
  // The three line feeds before "## Two-part" are the endpoint's blank line and the section's
  // closing blank line.
  EXPECT_THAT(summary_of(in),
              HasSubstr("- annual_mean_cost_per_person_year: diff=-inf, ratio=NaN, scd_n=1234, "
                        "non_scd_n=2468, scd_obs_py=1100.12, non_scd_obs_py=2200.50, "
                        "scd_partial_share=0.062, non_scd_partial_share=1.000\n\n\n## Two-part"));
}

TEST(AnalysisSummaryText, OnlyBlockedAndMaskedStatusesAreCounted) {
  SummaryInputs in;
  // A table swapped after the listing is blocked as well as one with identifiers.
  for (const char* status :
       {"blocked_individual_level", "blocked_individual_level", "exported", "exported_masked",
        "Exported_masked", "blocked", "", "blocked_unsafe_file"}) {
    in.add_disclosure("t.csv", status);
  }
  EXPECT_THAT(summary_of(in),
              HasSubstr("- Disclosure control: blocked files=3, masked files=1, min-cell=5\n"));
}

TEST(AnalysisSummaryText, TextsAndPathsAreWrittenUnchanged) {
  SummaryInputs in;
  // The backticks in the path are not escaped, so the line ends with three backticks.
  in.config.folders.input_dir = "/data/with space/`odd`";
  in.config.tariffs.profile = "unit";
  in.config.tariffs.description = "Unit weights, *not* costs";
  // The maximum age at diagnosis sets the upper bound in "Eligible exposed cases (age 0-17)".
  in.config.window.primary_max_age_dx = 17;
  const std::string text = summary_of(in);
  EXPECT_THAT(text, HasSubstr("- Input directory: `/data/with space/`odd``\n"));
  EXPECT_THAT(text, HasSubstr("- Tariff profile: `unit`\n"
                              "- Tariff profile description: Unit weights, *not* costs\n"));
  EXPECT_THAT(text, HasSubstr("- Eligible exposed cases (age 0-17): 0\n"));
}

}  // namespace
}  // namespace corvane

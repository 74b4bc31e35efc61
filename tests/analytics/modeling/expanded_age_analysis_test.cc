#include "analytics/modeling/expanded_age_analysis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analytics/matching/person_fixtures.h"
#include "data_sources/component_pricing.h"

namespace corvane {

// Found by gtest through the row's namespace.
void PrintTo(const ExpandedAgeResultRow& row, std::ostream* out) {
  *out << row.dx_age_band << "," << row.scd << "," << row.non_scd << "," << row.diff << ","
       << row.ratio;
}

namespace {

using testing::date;
using testing::exposed;
using testing::person;

// Persons diagnosed on 1 January 2013, followed for that one year only, so each
// panel person has one row with a year fraction of 1 and the band means are
// the persons' costs.
struct ExpandedInputs {
  RunConfig config = testing::matching_config();  // primary ages up to 5, expanded up to 17
  std::vector<PersonRecord> persons;
  ComponentMatrix components;
  std::vector<std::int32_t> years = {2013};
  CensoringMap censoring;
  std::vector<PersonYearPanelRow> no_rows;

  ExpandedInputs() {
    config.window.follow_up_years = 1;
    config.matching.match_ratios = {1};
  }

  // A case born on 10 January of `birth_year` (diagnosis age 2013 - birth_year)
  // with one control born two days later in its stratum, and their 2013 costs.
  void add_pair(const std::string& id, std::int32_t birth_year, double case_cost,
                double control_cost) {
    const std::string stratum = "m-" + id;
    persons.push_back(
        exposed(person(id, "female", stratum, date(birth_year, 1, 10)), date(2013, 1, 1)));
    persons.push_back(person(id + "-control", "female", stratum, date(birth_year, 1, 12)));
    // The hospital drug cost, priced as it is, makes the whole cost.
    components.find_or_create(id, 2013).hospital_drug_cost = case_cost;
    components.find_or_create(id + "-control", 2013).hospital_drug_cost = control_cost;
  }

  // Prices the components on the first call: no pair is added after.
  std::vector<ExpandedAgeResultRow> rows() {
    if (!components.priced()) apply_tariff_weights(components, config.tariffs.weights);
    return build_expanded_age_rows(ModelingStageInputs{no_rows, config.window, config.matching,
                                                       config.models, no_rows, persons, components,
                                                       years, censoring});
  }
};

const std::vector<ExpandedAgeResultRow> kZeroRows = {
    {"0-5", 0, 0, 0, 0}, {"6-11", 0, 0, 0, 0}, {"12-17", 0, 0, 0, 0}};

TEST(ExpandedAgeRows, ThreeBandsOfTheWiderAgeLimitsMatchedPanel) {
  ExpandedInputs inputs;
  inputs.add_pair("a", 2010, 100, 20);  // age 3
  inputs.add_pair("b", 2005, 60, 0);    // age 8: no cost among the others gives ratio 0
  inputs.add_pair("c", 2000, 30, 40);   // age 13
  const std::vector<ExpandedAgeResultRow> expected = {
      {"0-5", 100, 20, 80, 5}, {"6-11", 60, 0, 60, 0}, {"12-17", 30, 40, -10, 0.75}};
  EXPECT_EQ(inputs.rows(), expected);
}

TEST(ExpandedAgeRows, CasesAbove17ChangeNoRow) {
  ExpandedInputs inputs;
  inputs.add_pair("a", 2010, 100, 20);
  inputs.add_pair("d", 1993, 1000, 1);  // age 20
  const auto at_17 = inputs.rows();
  inputs.config.window.expanded_max_age_dx = 25;  // now "d" is matched too
  EXPECT_EQ(inputs.rows(), at_17);
  EXPECT_EQ(at_17[0], (ExpandedAgeResultRow{"0-5", 100, 20, 80, 5}));
}

TEST(ExpandedAgeRows, ANegativeDiagnosisAgeCountsAsTheYoungestBand) {
  ExpandedInputs inputs;
  inputs.add_pair("e", 2011, 50, 25);
  inputs.persons[0].dx_age = -1;  // as an input can give it
  inputs.config.window.min_age_dx = -1;
  EXPECT_EQ(inputs.rows()[0], (ExpandedAgeResultRow{"0-5", 50, 25, 25, 2}));
}

TEST(ExpandedAgeRows, TheConfiguredRatiosAndCaliperApply) {
  ExpandedInputs inputs;
  inputs.add_pair("a", 2010, 100, 20);
  ASSERT_NE(inputs.rows(), kZeroRows);
  inputs.config.matching.match_ratios = {2};  // one control only: no pair
  EXPECT_EQ(inputs.rows(), kZeroRows);
  inputs.config.matching.match_ratios = {1};
  inputs.config.matching.match_caliper_days = 1;  // the control is born two days later
  EXPECT_EQ(inputs.rows(), kZeroRows);
  inputs.config.matching.match_caliper_days = -1;  // unusable: no pairs, no error
  EXPECT_EQ(inputs.rows(), kZeroRows);
}

TEST(ExpandedAgeRows, NoPersonsOrNoYearsGiveThreeRowsOfZeros) {
  ExpandedInputs none;
  EXPECT_EQ(none.rows(), kZeroRows);
  ExpandedInputs no_years;
  no_years.add_pair("a", 2010, 100, 20);
  no_years.years.clear();
  EXPECT_EQ(no_years.rows(), kZeroRows);
}

}  // namespace
}  // namespace corvane

/*
 * Checks how expand_person_year_panel turns panel persons into one row per person and calendar
 * year. Each test builds PersonRecord values and wraps them as PanelPerson entries, either
 * directly or through expand_matched_pairs or full_cohort_panel_persons. It passes them in with a
 * list of kept years, a follow-up length, a CensoringMap and a ComponentMatrix. It then reads the
 * rows back for their years, observed year shares, priced components, age bands and order.
 * PanelPerson entries point at their PersonRecord, so each test keeps its records alive and
 * unmoved while the panel is built and read.
 */
#include "analytics/panels/person_year_panel_expansion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "analytics/panels/full_cohort_panel_persons.h"
#include "analytics/panels/matched_panel_persons.h"
#include "analytics/panels/panel_test_persons.h"

namespace corvane {
namespace {

using platform::Date;
using testing::civil;
using testing::exposed;
using testing::person;

// Longer than any span of kept years used here, so wherever it is used the end of the kept years
// or a censor date ends the rows, not the follow-up length.
constexpr std::int32_t kLongFollowUp = 100;

// A full-cohort control panel person indexed on `index_date`.
PanelPerson control_from(const PersonRecord& record, Date index_date) {
  // Builds the entry by hand with the same panel id form as full-cohort persons, so the expansion
  // is tested without cohort selection; entry.person points at the caller's record, which must
  // outlive the panel.
  PanelPerson entry;
  entry.panel_id = "full:" + record.person_id;
  entry.person = &record;
  entry.index_date = index_date;
  entry.index_year = static_cast<std::int32_t>(platform::year_of(index_date));
  return entry;
}

// A row cut down to the two values the follow-up cases compare; the defaulted equality lets whole
// vectors be compared with EXPECT_EQ.
struct YearRow {
  std::int32_t year;
  double year_fraction;
  bool operator==(const YearRow&) const = default;
};

// Keeps panel order, so the expected lists also check that a person's rows run by ascending year.
std::vector<YearRow> year_rows(const PersonYearPanel& panel) {
  std::vector<YearRow> rows;
  for (const PersonYearPanelRow& row : panel.rows()) rows.push_back({row.year, row.year_fraction});
  return rows;
}

// Lets gtest print mismatching rows as year:fraction rather than as raw bytes.
void PrintTo(const YearRow& row, std::ostream* out) {
  *out << row.year << ":" << row.year_fraction;
}

// One follow-up scenario: the smallest and largest of years bound the rows, follow_up_years counts
// calendar years from the index year, and expected lists the rows in order.
struct FollowUpCase {
  std::string name;
  Date index_date;
  std::optional<Date> censor_date;
  std::vector<std::int32_t> years;
  std::int32_t follow_up_years;
  std::vector<YearRow> expected;
};

// The first year's share counts the days from the index date through 31 December, both ends
// included, over the days of that year: 1 July 2015 leaves 31+31+30+31+30+31 = 184 of 365. A
// censor date ends the rows and is itself counted, so 10 March 2018 gives 31+28+10 = 69 of 365.
// Every other year is 1.0, the leap year 2016 included.
TEST(ExpandPersonYearPanel, CoversEachFollowUpYearByItsObservedShare) {
  const std::vector<std::int32_t> kept = {2010, 2020};
  // N years of follow-up cover index year to index year + N - 1, so 3 years from 2015 give 2015 to
  // 2017. Years before the first kept year still use up follow-up: a 2008 index with 4 years
  // reaches 2011, leaving 2010 and 2011, both at 1.0 and with rows filled between unlisted kept
  // years. The int32 maximum must still stop at 2020.
  const std::vector<FollowUpCase> cases = {
      {"mid-year index",
       civil(2015, 7, 1),
       std::nullopt,
       kept,
       3,
       {{2015, 184.0 / 365}, {2016, 1.0}, {2017, 1.0}}},
      {"index on 31 December",
       civil(2015, 12, 31),
       std::nullopt,
       kept,
       2,
       {{2015, 1.0 / 365}, {2016, 1.0}}},
      {"index on 31 December of a leap year",
       civil(2016, 12, 31),
       std::nullopt,
       kept,
       1,
       {{2016, 1.0 / 366}}},
      {"censored on the index date",
       civil(2015, 7, 1),
       civil(2015, 7, 1),
       kept,
       kLongFollowUp,
       {{2015, 1.0 / 365}}},
      {"censored before the index date",
       civil(2015, 7, 1),
       civil(2015, 6, 30),
       kept,
       kLongFollowUp,
       {}},
      {"censored in a later year",
       civil(2015, 7, 1),
       civil(2018, 3, 10),
       kept,
       kLongFollowUp,
       {{2015, 184.0 / 365}, {2016, 1.0}, {2017, 1.0}, {2018, 69.0 / 365}}},
      {"censored after the window",
       civil(2019, 1, 1),
       civil(2030, 1, 1),
       kept,
       kLongFollowUp,
       {{2019, 1.0}, {2020, 1.0}}},
      {"index before the first kept year",
       civil(2008, 5, 5),
       std::nullopt,
       {2012, 2010},
       4,
       {{2010, 1.0}, {2011, 1.0}}},
      {"follow-up of one year", civil(2015, 7, 1), std::nullopt, kept, 1, {{2015, 184.0 / 365}}},
      {"follow-up of zero years", civil(2015, 7, 1), std::nullopt, kept, 0, {}},
      {"negative follow-up", civil(2015, 7, 1), std::nullopt, kept, -3, {}},
      {"longest follow-up",
       civil(2019, 2, 1),
       std::nullopt,
       kept,
       std::numeric_limits<std::int32_t>::max(),
       {{2019, 334.0 / 365}, {2020, 1.0}}},
      {"no kept years", civil(2015, 7, 1), std::nullopt, {}, kLongFollowUp, {}},
      {"index after the last kept year", civil(2021, 1, 1), std::nullopt, kept, kLongFollowUp, {}},
  };
  // Each case gets its own record and censoring map, so no censor date carries over, and the
  // record vector lives through the expansion because the panel person points into it.
  for (const FollowUpCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PersonRecord> persons = {person("p")};
    CensoringMap censoring;
    // Only the first CensorDates field is set; a person absent from the map runs to the end of the
    // kept years or the follow-up.
    if (c.censor_date) censoring.insert_or_assign("p", CensorDates{c.censor_date, {}, {}});
    const PersonYearPanel panel =
        expand_person_year_panel({control_from(persons[0], c.index_date)}, c.years,
                                 c.follow_up_years, censoring, ComponentMatrix{});
    EXPECT_EQ(year_rows(panel), c.expected);
    // The person stays in the panel even when no row survives, as in the case censored before its
    // index date.
    EXPECT_EQ(panel.persons().size(), 1u);
    for (const PersonYearPanelRow& row : panel.rows()) {
      // Every row carries its person's index date and year, and followup_year counts calendar
      // years since the index year, starting at 0.
      EXPECT_EQ(row.followup_year(), row.year - platform::year_of(c.index_date));
      EXPECT_EQ(row.index_year(), platform::year_of(c.index_date));
      EXPECT_EQ(row.index_date(), c.index_date);
    }
  }
}

// Components are found by person and year in the priced matrix; a year inside the kept span
// without an entry for that person points at the shared kNoComponents, whose values are all zero.
TEST(ExpandPersonYearPanel, CopiesTheComponentsOfEachYearAndZerosInGapYears) {
  ComponentMatrix matrix;
  matrix.find_or_create("p", 2010).lpr_episodes = 1;  // priced below with every field its own
  matrix.find_or_create("p", 2012).hospital_drug_cost = 1200;
  matrix.find_or_create("q", 2011).hospital_drug_cost = 99;  // another person's gap year
  // price_entries turns the stored sums into priced components through this function. It copies
  // hospital_drug_cost, and for the one entry marked by lpr_episodes = 1 it gives the twelve
  // fields 1 to 12 in the order listed, so any swapped accessor shows in the check below.
  matrix.price_entries([](const PersonYearSums& sums) {
    PersonYearComponents priced;
    priced.hospital_drug_cost = sums.hospital_drug_cost;
    if (sums.lpr_episodes != 1) return priced;
    double value = 1;
    for (double* field :
         {&priced.lpr_episodes, &priced.lpr_contacts, &priced.lpr_cost, &priced.lmdb_dispenses,
          &priced.lmdb_packages, &priced.lmdb_volume, &priced.lmdb_cost,
          &priced.primary_care_contacts, &priced.primary_care_services, &priced.primary_care_cost,
          &priced.hospital_drug_dispenses, &priced.hospital_drug_cost}) {
      *field = value++;
    }
    return priced;
  });
  // Kept years 2010 and 2012 span 2011 as well, which is where the gap row comes from.
  matrix.years = {2010, 2012};

  const std::vector<PersonRecord> persons = {person("p"), person("r")};
  // p is indexed in mid-2010 and r on 1 January 2012, so the rows are p 2010, 2011, 2012 and then
  // r 2012.
  const PersonYearPanel panel = expand_person_year_panel(
      {control_from(persons[0], civil(2010, 7, 1)), control_from(persons[1], civil(2012, 1, 1))},
      matrix.years, kLongFollowUp, CensoringMap{}, matrix);
  ASSERT_EQ(panel.rows().size(), 4u);

  // p's 2010 row has a year fraction of 184/365, yet its components are still 1 to 12.
  const PersonYearPanelRow& row = panel.rows()[0];
  EXPECT_EQ(row.year, 2010);
  const std::vector<double> copied = {row.lpr_episodes(),
                                      row.lpr_contacts(),
                                      row.lpr_cost(),
                                      row.lmdb_dispenses(),
                                      row.lmdb_packages(),
                                      row.lmdb_volume(),
                                      row.lmdb_cost(),
                                      row.primary_care_contacts(),
                                      row.primary_care_services(),
                                      row.primary_care_cost(),
                                      row.hospital_drug_dispenses(),
                                      row.hospital_drug_cost(),
                                      row.total_cost(),
                                      row.total_events()};
  // The totals: ((3 + 7) + 10) + 12 and ((1 + 4) + 8) + 11.
  EXPECT_EQ(copied, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 32, 24}))
      << "component values are the whole year's, not scaled by the year fraction";

  // q's entry for 2011 does not fill p's gap, since lookups go by person as well as year.
  const PersonYearPanelRow& gap = panel.rows()[1];
  EXPECT_EQ(gap.year, 2011);
  EXPECT_EQ(gap.year_fraction, 1.0);
  EXPECT_EQ(gap.components, &kNoComponents);
  EXPECT_EQ(gap.total_cost(), 0);
  EXPECT_EQ(gap.lpr_episodes(), 0);

  EXPECT_EQ(panel.rows()[2].year, 2012);
  EXPECT_EQ(panel.rows()[2].total_cost(), 1200);

  // r has no matrix entry in any year, so its only row also falls back to kNoComponents.
  const PersonYearPanelRow& absent = panel.rows()[3];
  EXPECT_EQ(absent.person_id(), "r");
  EXPECT_EQ(absent.components, &kNoComponents);
}

// The band uses calendar years only, so the month of birth never shifts it; a difference below 0
// falls into 0-5.
TEST(AgeBand, BandsTheDifferenceOfCalendarYears) {
  const std::vector<std::pair<std::int32_t, std::string_view>> cases = {
      {-3, "0-5"},   {0, "0-5"},    {5, "0-5"},  {6, "6-11"}, {11, "6-11"},
      {12, "12-17"}, {17, "12-17"}, {18, "18+"}, {90, "18+"}};
  for (const auto& [age, band] : cases) {
    SCOPED_TRACE(age);
    EXPECT_EQ(age_band_text(age_band_of(2000, 2000 + age)), band);
  }
  EXPECT_EQ(age_band_text(age_band_of(std::nullopt, 2015)), "missing");
  // A difference far beyond the int32 range must still band as 18+.
  EXPECT_EQ(age_band_text(age_band_of(std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::max())),
            "18+");
}

// Ages are recomputed for each row's year rather than fixed at the index: born 2009, the person is
// 5 in 2014 and 6 and 7 in 2015 and 2016. A record without a birth year is missing in every row.
TEST(ExpandPersonYearPanel, BandsEachRowByItsOwnYear) {
  const std::vector<PersonRecord> persons = {person("born", 2009), person("unborn", std::nullopt)};
  const PersonYearPanel panel = expand_person_year_panel(
      {control_from(persons[0], civil(2014, 3, 1)), control_from(persons[1], civil(2014, 3, 1))},
      std::vector{2014, 2016}, kLongFollowUp, CensoringMap{}, ComponentMatrix{});
  std::vector<std::string_view> bands;
  for (const PersonYearPanelRow& row : panel.rows()) bands.push_back(row.age_band_name());
  EXPECT_EQ(bands, (std::vector<std::string_view>{"0-5", "6-11", "6-11", "missing", "missing",
                                                  "missing"}));
}

// Rows follow the order of the panel persons given, not their ids, and within a person they run by
// year.
TEST(ExpandPersonYearPanel, OrdersRowsByPersonThenYearAndReservesOnlyPossibleRows) {
  const std::vector<PersonRecord> persons = {person("late"), person("early"), person("censored")};
  CensoringMap censoring;
  // censored is censored on 1 January 2015, so its 2015 row counts that single day: 1/365.
  censoring.insert_or_assign("censored", CensorDates{civil(2015, 1, 1), {}, {}});
  censoring.insert_or_assign("late", CensorDates{std::nullopt, civil(2015, 1, 1), {}});
  // Kept years {2018, 2014, 2016} span 2014 to 2018, and the largest follow-up leaves that span as
  // the only limit.
  PersonYearPanel panel = expand_person_year_panel(
      {control_from(persons[0], civil(2017, 6, 1)), control_from(persons[1], civil(2014, 1, 1)),
       control_from(persons[2], civil(2014, 1, 1))},
      std::vector{2018, 2014, 2016}, std::numeric_limits<std::int32_t>::max(), censoring,
      ComponentMatrix{});

  std::vector<std::pair<std::string, std::int32_t>> order;
  for (const PersonYearPanelRow& row : panel.rows()) order.emplace_back(row.person_id(), row.year);
  const std::vector<std::pair<std::string, std::int32_t>> expected = {
      {"late", 2017},  {"late", 2018},  // a death date alone does not censor
      {"early", 2014}, {"early", 2015},    {"early", 2016},   {"early", 2017},
      {"early", 2018}, {"censored", 2014}, {"censored", 2015}};
  EXPECT_EQ(order, expected);

  const std::vector<PersonYearPanelRow> rows = panel.take_rows();
  // With a follow-up of int32 max, a reservation sized by follow-up would be huge; the bound here
  // is 3 persons times 5 span years, 15 rows.
  EXPECT_LE(rows.capacity(), persons.size() * 5) << "room for the kept years only";
  // The last row is censored's 2015 row, which holds only its censor day.
  EXPECT_EQ(rows.back().year_fraction, 1.0 / 365);
}

// Every observable field of a row, for comparing rows.
std::string describe(const PersonYearPanelRow& row) {
  // Joins the fields with '|'. Numbers go through std::to_string, so doubles show six decimals
  // (184/365 as 0.504110) and bools show as 1 or 0.
  std::string text;
  const auto add = [&](auto value) { text += std::to_string(value) + "|"; };
  const auto add_text = [&](std::string_view value) { text.append(value).append("|"); };
  const auto add_optional = [&](const auto& value) {
    add_text(value ? std::string_view(*value) : "<none>");
  };
  add_text(row.cohort_type());
  add_text(row.panel_id());
  add_optional(row.pair_id());
  add_optional(row.case_id());
  add_text(row.person_id());
  add_text(row.role());
  add_text(row.sex());
  add_text(row.municipality());
  add_text(row.region());
  add_text(row.family_id());
  add_text(row.age_band_name());
  add_optional(row.index_first_scd_chapter());
  // -999 marks a missing dx age, as in the full-cohort control rows below.
  add(row.index_dx_age().value_or(-999));
  add(row.year_fraction);
  add(row.total_cost());
  // Dates print as their days field: 16617 for the 1 July 2015 index and 14610 for the 1 January
  // 2010 reference date in the expected strings.
  add(row.index_date().days);
  add(row.index_year());
  add(row.year);
  add(row.followup_year());
  add(row.is_scd());
  return text;
}

// The control's rows take the case's pair, index date, index year, chapter and dx age. They keep
// the control's own sex, place and family fields and its is_scd of 0, and only the control's
// censor date cuts its rows.
TEST(ExpandPersonYearPanel, MatchedControlFollowsItsCaseIndexAndItsOwnCensorDate) {
  // a is diagnosed on 1 July 2015 at age 7 (born 2008); c, born 2007, is 8 in 2015, so both
  // persons' rows for 2015 to 2017 band as 6-11.
  std::vector<PersonRecord> persons = {exposed("a", civil(2015, 7, 1), 2008), person("c", 2007)};
  persons[1].sex = "male";
  // Pair id a-000 with case a and control c; the panel ids, pair and case columns in the expected
  // strings come from it.
  const std::vector<PairIds> pairs = {{"a-000", "a", "c"}};
  CensoringMap censoring;
  // c is censored on 10 March 2017, so its 2017 row holds 69/365, shown as 0.189041, while a's
  // 2017 row stays at 1.0.
  censoring.insert_or_assign("c", CensorDates{civil(2017, 3, 10), {}, {}});
  PersonYearPanel panel =
      expand_person_year_panel(expand_matched_pairs(persons, pairs), std::vector{2010, 2017},
                               kLongFollowUp, censoring, ComponentMatrix{});

  std::vector<std::string> described;
  for (const PersonYearPanelRow& row : panel.rows()) described.push_back(describe(row));
  const std::vector<std::string> expected = {
      "matched|matched:a-000:case|a-000|a|a|case|female|m-a|r-a|f-a|6-11|D57|7|0.504110|0.000000|"
      "16617|"
      "2015|2015|0|1|",
      "matched|matched:a-000:case|a-000|a|a|case|female|m-a|r-a|f-a|6-11|D57|7|1.000000|0.000000|"
      "16617|"
      "2015|2016|1|1|",
      "matched|matched:a-000:case|a-000|a|a|case|female|m-a|r-a|f-a|6-11|D57|7|1.000000|0.000000|"
      "16617|"
      "2015|2017|2|1|",
      "matched|matched:a-000:control|a-000|a|c|control|male|m-c|r-c|f-c|6-11|D57|7|0.504110|0."
      "000000|"
      "16617|2015|2015|0|0|",
      "matched|matched:a-000:control|a-000|a|c|control|male|m-c|r-c|f-c|6-11|D57|7|1.000000|0."
      "000000|"
      "16617|2015|2016|1|0|",
      "matched|matched:a-000:control|a-000|a|c|control|male|m-c|r-c|f-c|6-11|D57|7|0.189041|0."
      "000000|"
      "16617|2015|2017|2|0|",
  };
  EXPECT_EQ(described, expected);
  // Checks the exact double, which six printed decimals cannot pin down.
  EXPECT_EQ(panel.rows()[5].year_fraction, 69.0 / 365);

  // Rows handed over, moved with their panel or cloned keep every field.
  PersonYearPanel moved = std::move(panel);
  const std::vector<PersonYearPanelRow> rows = moved.take_rows();
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // describe reads every field through the row's accessors, so each clone of a row taken from
    // the moved panel is compared field by field with the rows before the move.
    EXPECT_EQ(describe(person_year_panel_row_clone(rows[i])), expected[i]);
  }
}

// full_cohort_panel_persons decides case or control for each record; the panel rows only carry
// that result.
TEST(ExpandPersonYearPanel, FullCohortRowsCarryTheExposureTestResult) {
  CohortWindow window;
  // Diagnoses up to age 17 count here: a, diagnosed at 6 in 2011, is a case indexed on its
  // diagnosis date, 14975.
  window.primary_max_age_dx = 17;
  // x is exposed, but with no birth year it has no dx age. It comes out as a control indexed on
  // its 1 January 2010 reference date, with no chapter, a missing age band and -999.
  const std::vector<PersonRecord> persons = {exposed("a", civil(2011, 1, 1), 2005),
                                             exposed("x", civil(2012, 1, 1), std::nullopt)};
  // The kept years stop at 2011, so a has a single row while x, indexed in 2010, has two.
  const PersonYearPanel panel =
      expand_person_year_panel(full_cohort_panel_persons(persons, window), std::vector{2010, 2011},
                               kLongFollowUp, CensoringMap{}, ComponentMatrix{});
  std::vector<std::string> described;
  for (const PersonYearPanelRow& row : panel.rows()) described.push_back(describe(row));
  EXPECT_EQ(
      described,
      (std::vector<std::string>{
          "full|full:a|<none>|a|a|case|female|m-a|r-a|f-a|6-11|D57|6|1.000000|0.000000|14975|2011|"
          "2011|0|1|",
          "full|full:x|<none>|<none>|x|control|female|m-x|r-x|f-x|missing|<none>|-999|"
          "1.000000|0.000000|14610|2010|2010|0|0|",
          "full|full:x|<none>|<none>|x|control|female|m-x|r-x|f-x|missing|<none>|-999|"
          "1.000000|0.000000|14610|2010|2011|1|0|",
      }));
}
// A panel of many persons is expanded in parts on several threads; the rows are
// those of expanding the persons a few at a time, in the same order, pointing at
// the same persons and components.
TEST(ExpandPersonYearPanel, ManyPersonsGiveTheRowsOfSmallGroupsInOrder) {
  constexpr std::size_t kPersons = 40000;  // several parts
  std::vector<PersonRecord> persons;
  // Reserving first keeps the records in place while persons are pushed, since every PanelPerson
  // built below points at one of them.
  persons.reserve(kPersons);
  for (std::size_t i = 0; i < kPersons; ++i) persons.push_back(person("p" + std::to_string(i)));
  ComponentMatrix matrix;
  CensoringMap censoring;
  std::vector<PanelPerson> panel_persons;
  for (std::size_t i = 0; i < kPersons; ++i) {
    // Index years cycle through 2010 to 2016 and months through 1 to 12, so first-year shares vary
    // from person to person.
    const Date index_date = civil(2010 + static_cast<int>(i % 7), 1 + static_cast<int>(i % 12), 1);
    panel_persons.push_back(control_from(persons[i], index_date));
    // Every third person gets 2012 components, so rows mix matrix entries with kNoComponents.
    if (i % 3 == 0) {
      matrix.find_or_create(persons[i].person_id, 2012).hospital_drug_cost = static_cast<double>(i);
    }
    // Every fifth person is censored on 30 June 2013, so those among them indexed after that date
    // have no rows at all.
    if (i % 5 == 0)
      censoring.insert_or_assign(persons[i].person_id,
                                 CensorDates{civil(2013, 6, 30), std::nullopt, std::nullopt});
  }
  matrix.price_entries([](const PersonYearSums& sums) {
    PersonYearComponents priced;
    priced.hospital_drug_cost = sums.hospital_drug_cost;
    return priced;
  });
  const std::vector<std::int32_t> years = {2010, 2020};
  // Expands all 40000 persons in one call; the groups of 1000 below give the reference rows.
  const PersonYearPanel whole =
      expand_person_year_panel(panel_persons, years, 4, censoring, matrix);

  std::vector<PersonYearPanel> groups;
  // 40000 is a multiple of 1000, so every group's end stays inside panel_persons.
  for (std::size_t begin = 0; begin < kPersons; begin += 1000) {
    groups.push_back(expand_person_year_panel(
        std::vector<PanelPerson>(panel_persons.begin() + static_cast<std::ptrdiff_t>(begin),
                                 panel_persons.begin() + static_cast<std::ptrdiff_t>(begin + 1000)),
        years, 4, censoring, matrix));
  }
  std::size_t at = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (const PersonYearPanelRow& expected : groups[g].rows()) {
      ASSERT_LT(at, whole.rows().size());
      const PersonYearPanelRow& row = whole.rows()[at++];
      // The expected person's offset within its group's persons(), plus the group's start, gives
      // the same person's place in the whole panel; this needs persons kept in input order.
      const std::size_t person_index =
          g * 1000 + static_cast<std::size_t>(expected.panel_person - groups[g].persons().data());
      // The row must point at the matching entry of whole.persons(), not merely at an equal
      // person.
      ASSERT_EQ(row.panel_person, &whole.persons()[person_index]);
      // Both expansions read the same matrix, so equal pointers show that the same entry, or
      // kNoComponents, was picked.
      ASSERT_EQ(row.components, expected.components);
      ASSERT_EQ(row.year, expected.year);
      ASSERT_EQ(row.year_fraction, expected.year_fraction);
      ASSERT_EQ(row.age_band, expected.age_band);
    }
  }
  EXPECT_EQ(at, whole.rows().size());
  // More rows than persons shows many persons have several years, so the comparison above cannot
  // pass on a near-empty panel.
  EXPECT_GT(at, kPersons);

  // The spare rows are reserved behind the rows of all parts.
  constexpr std::size_t kSpare = 123;
  PersonYearPanel spared =
      expand_person_year_panel(panel_persons, years, 4, censoring, matrix, kSpare);
  const std::vector<PersonYearPanelRow> taken = spared.take_rows();
  EXPECT_EQ(taken.size(), at);
  // Capacity must cover the rows of every part plus the spare ones, so kSpare rows can be appended
  // without reallocating.
  EXPECT_GE(taken.capacity(), at + kSpare);
}

}  // namespace
}  // namespace corvane

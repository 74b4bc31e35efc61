/*
 * Tests how panel persons are built for the full cohort and for matched pairs.
 * is_full_cohort_exposed decides exposure from the flag, first exposure date, diagnosis age and
 * first exposure year. full_cohort_panel_persons makes every person a case or a control in input
 * order. expand_matched_pairs looks up both members of each pair by id and gives both the case's
 * index date, year, diagnosis age and chapter, while each member keeps its own record. The later
 * tests check that pair ids survive the panel id, that unresolved pairs are dropped, and that a
 * repeated id resolves to its later record whatever the OpenMP thread count.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <string>
#include <vector>

#include "analytics/panels/full_cohort_panel_persons.h"
#include "analytics/panels/matched_panel_persons.h"
#include "analytics/panels/panel_test_persons.h"

namespace corvane {
namespace {

using testing::civil;
using testing::exposed;
using testing::person;

// The default window with diagnosis ages up to 17.
CohortWindow exposure_window() {
  CohortWindow window;
  // The cases below rely on this limit: ages 0 and 17 pass and 18 fails.
  window.primary_max_age_dx = 17;
  return window;
}

struct ExposureCase {
  std::string name;
  PersonRecord record;
  bool exposed;
};

TEST(FullCohortExposure, RequiresFlagDateAgeAndYearWithinTheWindows) {
  // Each lambda changes one field of a copied record, so a case differs from an exposed record in
  // a single way.
  const auto with_flag = [](PersonRecord record, bool flag) {
    record.is_scd = flag;
    return record;
  };
  const auto without_date = [](PersonRecord record) {
    record.first_scd_date.reset();
    return record;
  };
  // Each bound is bracketed: age below 0 or above 17 fails, and first exposure years 2001 and 2024
  // pass while 2000 and 2025 fail under the default window.
  const std::vector<ExposureCase> cases = {
      {"exposed", exposed("a", civil(2012, 4, 1)), true},
      {"flag unset", with_flag(exposed("a", civil(2012, 4, 1)), false), false},
      {"no first exposure date", without_date(exposed("a", civil(2012, 4, 1))), false},
      {"no birth date, so no diagnosis age", exposed("a", civil(2012, 4, 1), std::nullopt), false},
      {"age 0", exposed("a", civil(2005, 12, 1), 2005), true},
      {"age 17", exposed("a", civil(2022, 1, 1), 2005), true},
      {"age 18", exposed("a", civil(2023, 1, 1), 2005), false},
      {"negative age", exposed("a", civil(2004, 1, 1), 2005), false},
      {"first year at the window start", exposed("a", civil(2001, 1, 1), 1995), true},
      {"first year at the window end", exposed("a", civil(2024, 12, 31), 2010), true},
      {"first year before the window", exposed("a", civil(2000, 12, 31), 1995), false},
      {"first year after the window", exposed("a", civil(2025, 1, 1), 2010), false},
  };
  const CohortWindow window = exposure_window();
  for (const ExposureCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_full_cohort_exposed(c.record, window), c.exposed);
  }
}

TEST(FullCohortPanelPersons, ExposedPersonsAreCasesAndEveryoneElseAControl) {
  const std::vector<PersonRecord> persons = {
      exposed("a", civil(2012, 4, 1)),
      exposed("outside", civil(2026, 2, 1), 2015),         // flag set, year outside
      exposed("unborn", civil(2013, 5, 6), std::nullopt),  // flag set, no birth date
      person("c"),
  };
  // Every person becomes a member whether exposed or not; exposure only decides the role.
  const auto panel = full_cohort_panel_persons(persons, exposure_window());
  ASSERT_EQ(panel.size(), 4u);

  const PanelPerson& index_case = panel[0];
  EXPECT_EQ(index_case.cohort_type, CohortType::Full);
  EXPECT_EQ(index_case.panel_id, "full:a");
  EXPECT_EQ(index_case.pair_id(), std::nullopt);
  EXPECT_EQ(index_case.case_id(), "a");
  EXPECT_EQ(index_case.person, &persons[0]);
  EXPECT_EQ(index_case.role, PanelRole::Case);
  EXPECT_EQ(index_case.index_first_scd_chapter(), "D57");
  EXPECT_EQ(index_case.index_dx_age(), 7);
  EXPECT_EQ(index_case.index_date, civil(2012, 4, 1));
  EXPECT_EQ(index_case.index_year, 2012);
  EXPECT_TRUE(index_case.is_scd);

  for (std::size_t i = 1; i < panel.size(); ++i) {
    SCOPED_TRACE(persons[i].person_id);
    const PanelPerson& control = panel[i];
    EXPECT_EQ(control.panel_id, "full:" + persons[i].person_id);
    EXPECT_EQ(control.person, &persons[i]);
    EXPECT_EQ(control.role, PanelRole::Control);
    EXPECT_EQ(control.case_id(), std::nullopt);
    EXPECT_EQ(control.index_first_scd_chapter(), std::nullopt);
    EXPECT_EQ(control.index_dx_age(), std::nullopt);
    // Full-cohort controls share one index date, 2010-01-01, and the index year 2010.
    EXPECT_EQ(control.index_date, civil(2010, 1, 1));
    EXPECT_EQ(control.index_year, 2010);
    EXPECT_FALSE(control.is_scd);
  }
}

TEST(ExpandMatchedPairs, BothMembersTakeTheCaseIndexAndTheirOwnRecords) {
  std::vector<PersonRecord> persons = {exposed("a", civil(2014, 8, 9), 2008), person("c1", 2007),
                                       person("c2", std::nullopt)};
  persons[1].sex = "male";
  // Each PairIds holds the pair id, the case id and the control id, in that order.
  const std::vector<PairIds> pairs = {{"a-000", "a", "c1"}, {"a-001", "a", "c2"}};
  const auto panel = expand_matched_pairs(persons, pairs);
  // Each pair gives two rows, the case first and then the control, in pair order.
  ASSERT_EQ(panel.size(), 4u);

  struct Expected {
    std::string panel_id, pair_id;
    const PersonRecord* person;
    PanelRole role;
  };
  const std::vector<Expected> expected = {
      {"matched:a-000:case", "a-000", &persons[0], PanelRole::Case},
      {"matched:a-000:control", "a-000", &persons[1], PanelRole::Control},
      {"matched:a-001:case", "a-001", &persons[0], PanelRole::Case},
      {"matched:a-001:control", "a-001", &persons[2], PanelRole::Control},
  };
  for (std::size_t i = 0; i < panel.size(); ++i) {
    SCOPED_TRACE(expected[i].panel_id);
    const PanelPerson& member = panel[i];
    EXPECT_EQ(member.cohort_type, CohortType::Matched);
    EXPECT_EQ(member.panel_id, expected[i].panel_id);
    EXPECT_EQ(member.pair_id(), expected[i].pair_id);
    EXPECT_EQ(member.case_id(), "a");
    EXPECT_EQ(member.person, expected[i].person);
    EXPECT_EQ(member.role, expected[i].role);
    EXPECT_EQ(member.is_scd, expected[i].role == PanelRole::Case);
    EXPECT_EQ(member.index_date, civil(2014, 8, 9));
    EXPECT_EQ(member.index_year, 2014);
    // The age is taken from the case, 2014 minus its birth year 2008, and the control gets it too.
    EXPECT_EQ(member.index_dx_age(), 6);
    EXPECT_EQ(member.index_first_scd_chapter(), "D57");
  }
  // Birth year stays each member's own: 2007 for c1, and none for c2, which has no birth date.
  EXPECT_EQ(panel[1].birth_year(), 2007);
  EXPECT_EQ(panel[3].birth_year(), std::nullopt);
}

// The pair id is read back from the panel id, so ids holding the texts of its
// other parts must come back whole.
TEST(ExpandMatchedPairs, PairIdsComeBackWholeWhateverTheirTexts) {
  // These ids contain "matched:", ":case", ":control", a lone colon or nothing at all, which would
  // break a naive split of the panel id on colons.
  for (const std::string case_id : {"a", "matched:x", "x:case", "y:control", ":", ""}) {
    SCOPED_TRACE(case_id);
    const std::vector<PersonRecord> persons = {exposed(case_id, civil(2014, 8, 9)), person("c")};
    const std::string pair_id = case_id + "-001";
    const std::vector<PairIds> pairs = {{pair_id, case_id, "c"}};
    const auto panel = expand_matched_pairs(persons, pairs);
    ASSERT_EQ(panel.size(), 2u);
    for (const PanelPerson& member : panel) {
      EXPECT_EQ(member.pair_id(), pair_id);
      EXPECT_EQ(member.case_id(), case_id);
    }
    // Full-cohort members carry no pair, so pair_id() stays empty for these ids as well.
    EXPECT_EQ(full_cohort_panel_persons(persons, exposure_window())[0].pair_id(), std::nullopt);
  }
}

TEST(ExpandMatchedPairs, DropsPairsWithUnknownMembersOrACaseWithoutExposureDate) {
  std::vector<PersonRecord> persons = {exposed("a", civil(2014, 8, 9)), person("c"),
                                       person("undated")};
  // The pair with this case is dropped, because the flag alone is not enough without a first
  // exposure date.
  persons[2].is_scd = true;  // flagged, but no first exposure date
  // Pairs whose case or control id has no record are dropped, leaving only a-001.
  const std::vector<PairIds> pairs = {{"a-000", "a", "missing"},
                                      {"x-000", "missing", "c"},
                                      {"u-000", "undated", "c"},
                                      {"a-001", "a", "c"}};
  const auto panel = expand_matched_pairs(persons, pairs);
  ASSERT_EQ(panel.size(), 2u);
  EXPECT_EQ(panel[0].panel_id, "matched:a-001:case");
  EXPECT_EQ(panel[1].panel_id, "matched:a-001:control");
  EXPECT_TRUE(expand_matched_pairs(persons, {}).empty());
}

TEST(ExpandMatchedPairs, TheLaterOfTwoRecordsWithOneIdIsFound) {
  // Two records share the id "a"; the lookup takes the later one at index 2, so the index date is
  // 2016-02-02.
  const std::vector<PersonRecord> persons = {exposed("a", civil(2014, 8, 9)), person("c"),
                                             exposed("a", civil(2016, 2, 2))};
  const std::vector<PairIds> pairs = {{"a-000", "a", "c"}};
  const auto panel = expand_matched_pairs(persons, pairs);
  ASSERT_EQ(panel.size(), 2u);
  EXPECT_EQ(panel[0].person, &persons[2]);
  EXPECT_EQ(panel[1].index_date, civil(2016, 2, 2));
}

// Enough persons that every thread searches a part: the records found are
// the same at one thread and at four, the later record of a repeated id winning
// even when its first record lies in another thread's part.
TEST(ExpandMatchedPairs, ThreadCountChangesNoRecordFound) {
  std::vector<PersonRecord> persons;
  for (int i = 0; i < 20000; ++i) persons.push_back(person("p" + std::to_string(i)));
  // p19990 now appears twice, at index 10 and again at 19990.
  persons[10] = exposed("p19990", civil(2014, 8, 9));
  persons[19990] = exposed("p19990", civil(2016, 2, 2));
  // p7 now appears at both index 7 and index 12500, and the later record must win.
  persons[12500] = person("p7");
  const std::vector<PairIds> pairs = {{"p19990-001", "p19990", "p7"},
                                      {"p19990-002", "p19990", "p1"}};
  // The previous OpenMP thread limit is restored after the call, so the setting does not leak into
  // other tests.
  const auto run = [&](int threads) {
    const int before = omp_get_max_threads();
    omp_set_num_threads(threads);
    auto panel = expand_matched_pairs(persons, pairs);
    omp_set_num_threads(before);
    return panel;
  };
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    const auto panel = run(threads);
    ASSERT_EQ(panel.size(), 4u);
    EXPECT_EQ(panel[0].person, &persons[19990]);
    EXPECT_EQ(panel[1].person, &persons[12500]);
    EXPECT_EQ(panel[2].person, &persons[19990]);
    // p1 has a single record at index 1, and as a control it takes the case's 2016 index date.
    EXPECT_EQ(panel[3].person, &persons[1]);
    EXPECT_EQ(panel[3].index_date, civil(2016, 2, 2));
  }
}

}  // namespace
}  // namespace corvane

/*
 * Tests the case-control matching run end to end: which exposed persons become index cases, how
 * controls are drawn within sex, municipality, family and birth-date caliper limits, how pair ids
 * are numbered, and what the stratum QC and balance rows report. Records come from the shared
 * fixtures, and `testing::matching_config()` supplies the window, matching settings and seed. Each
 * run's output is flattened into sorted or ordered id strings so that whole results can be
 * compared. Later tests check that a fixed seed reproduces the pairs, and that restricting
 * subjects to persons near cases reproduces every row of a run over everyone.
 */
#include "analytics/matching/case_control_matching.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "analytics/matching/person_fixtures.h"

namespace corvane {
namespace {

using testing::date;
using testing::exposed;
using testing::person;

// Keeps the input order, so comparisons check the order of selection as well as which persons were
// selected; each `PersonRef` binds here as a `PersonRecord` reference.
std::vector<std::string> ids(const std::vector<PersonRef>& persons) {
  std::vector<std::string> result;
  for (const PersonRecord& p : persons) result.push_back(p.person_id);
  return result;
}

// Sorting removes the order of the random draw, so a test can state a case's controls as a plain
// set.
std::vector<std::string> controls_of(const MatchingRunOutput& output, const std::string& case_id) {
  std::vector<std::string> result;
  for (const auto& row : output.pairs) {
    if (row.case_id == case_id) result.push_back(row.control_id);
  }
  std::sort(result.begin(), result.end());
  return result;
}

// `case_age_limit_years` maps a maximum diagnosis age to the library's limit. Small values get one
// added (5 gives 6, 17 gives 18), the result never drops below 1 for zero or negative input, and
// it never rises above 255.
TEST(CaseAgeLimit, SaturatesInsteadOfWrapping) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  // Each pair is an input maximum age and the expected limit; 254 is the last value that still
  // gets one added, and 255, 300 and the largest int32 all stop at 255.
  const std::pair<std::int32_t, int> cases[] = {{kMin, 1},  {-5, 1},    {-1, 1},    {0, 1},
                                                {5, 6},     {17, 18},   {254, 255}, {255, 255},
                                                {300, 255}, {kMax, 255}};
  for (const auto& [max_dx_age, expected] : cases) {
    EXPECT_EQ(case_age_limit_years(max_dx_age), expected) << max_dx_age;
  }
}

// One case exposed at about age 3 and one control born a day later in the same stratum: with any
// large age limit the single pair must still be drawn.
TEST(CaseControlMatching, LargeMaximumAgeStillMatches) {
  // A maximum age of 255 or more used to wrap the library's age limit to 0,
  // which dropped every case.
  const std::vector<PersonRecord> persons = {
      exposed(person("case", "female", "101", date(2000, 1, 1)), date(2003, 1, 1)),
      person("ctl", "female", "101", date(2000, 1, 2))};
  // Covers the saturation boundary itself, a value far above it, and the largest int32.
  for (const std::int32_t max_dx_age : {255, 1000, std::numeric_limits<std::int32_t>::max()}) {
    auto config = testing::matching_config();
    config.matching.match_ratios = {1};
    // A ratio list of {1} asks for exactly one control per case, so the one candidate must be the
    // one drawn.
    const auto output = run_case_control_matching(persons, config.window, config.matching,
                                                  config.models.bootstrap_seed, max_dx_age);
    ASSERT_EQ(output.pairs.size(), 1U) << max_dx_age;
    EXPECT_EQ(output.pairs[0].control_id, "ctl");
  }
}

// A case must be flagged as exposed, have a birth date, be diagnosed inside the window's years and
// be within the age limit. "before-years" is diagnosed in 2000, "after-years" in 2025, and
// "too-old" at about 13.
TEST(CaseControlMatching, EligibilityRules) {
  const auto config = testing::matching_config();  // ages 0..5 at 5, years 2001..2024
  const std::vector<PersonRecord> persons = {
      exposed(person("ok", "female", "101", date(2000, 1, 1)), date(2003, 1, 1)),
      person("unexposed", "female", "101", date(2000, 1, 1)),
      exposed(person("no-birth", "female", "101", std::nullopt), date(2003, 1, 1)),
      exposed(person("too-old", "female", "101", date(1990, 1, 1)), date(2003, 1, 1)),
      exposed(person("before-years", "female", "101", date(1998, 1, 1)), date(2000, 12, 31)),
      exposed(person("after-years", "female", "101", date(2020, 1, 1)), date(2025, 1, 1)),
      exposed(person("age-5", "male", "101", date(2000, 12, 31)), date(2005, 1, 1)),
      exposed(person("age-0", "male", "101", date(2004, 1, 1)), date(2004, 12, 31)),
  };
  // The result follows input order. "age-5" passes with a limit of 5 and fails with 4, while
  // "age-0" (diagnosed in its birth year) passes both.
  EXPECT_EQ(ids(select_eligible_index_cases(persons, config.window, 5)),
            (std::vector<std::string>{"ok", "age-5", "age-0"}));
  EXPECT_EQ(ids(select_eligible_index_cases(persons, config.window, 4)),
            (std::vector<std::string>{"ok", "age-0"}));
  // Not flagged as exposed: never eligible, whatever the dates.
  auto unflagged = persons[0];
  // Keeps the diagnosis date but clears the exposure flag, which on its own rules the record out.
  unflagged.is_scd = false;
  EXPECT_TRUE(select_eligible_index_cases({unflagged}, config.window, 5).empty());
}

// Exposed persons who fail eligibility are still candidates, while a person without a birth date
// is never a subject. All candidates are born 7 to 9 days before the case.
TEST(CaseControlMatching, IneligibleExposedPersonsServeAsControls) {
  auto config = testing::matching_config();
  // The ratios descend to 1, so the three usable controls still produce pairs.
  config.matching.match_ratios = {5, 4, 3, 2, 1};
  const std::vector<PersonRecord> persons = {
      exposed(person("case", "female", "101", date(2000, 1, 10)), date(2003, 1, 1)),
      // Diagnosed before the exposure years, and diagnosed too old: no event date.
      exposed(person("early", "female", "101", date(2000, 1, 1)), date(2000, 6, 1)),
      exposed(person("old", "female", "101", date(2000, 1, 2)), date(2012, 1, 1)),
      person("plain", "female", "101", date(2000, 1, 3)),
      // No birth date: no subject at all.
      person("no-birth", "female", "101", std::nullopt),
  };
  const auto output = run_case_control_matching(persons, config.window, config.matching,
                                                config.models.bootstrap_seed, 5);
  // The result lists all three usable candidates, and "no-birth" is absent.
  EXPECT_EQ(controls_of(output, "case"), (std::vector<std::string>{"early", "old", "plain"}));
}

// A pair id is the case id, a dash and a one-based counter padded to three digits. The counter
// widens past 999, as "P7-1000" shows.
TEST(CaseControlMatching, PairIdsNumberEachCasesControls) {
  std::vector<PersonRecord> persons = {
      exposed(person("P7", "female", "101", date(2000, 1, 1)), date(2003, 1, 1))};
  for (int i = 0; i < 1000; ++i) {
    persons.push_back(person("c" + std::to_string(i), "female", "101", date(2000, 1, 1)));
  }
  auto config = testing::matching_config();
  // Exactly 1000 controls share the case's birth date and stratum, so a ratio of 1000 uses every
  // one.
  config.matching.match_ratios = {1000};
  const auto output = run_case_control_matching(persons, config.window, config.matching,
                                                config.models.bootstrap_seed, 5);
  ASSERT_EQ(output.pairs.size(), 1000U);
  EXPECT_EQ(output.pairs[0].pair_id, "P7-001");
  EXPECT_EQ(output.pairs[1].pair_id, "P7-002");
  EXPECT_EQ(output.pairs[2].pair_id, "P7-003");
  EXPECT_EQ(output.pairs[998].pair_id, "P7-999");
  EXPECT_EQ(output.pairs[999].pair_id, "P7-1000");
  EXPECT_EQ(output.matched_case_ids, (std::unordered_set<std::string>{"P7"}));
  EXPECT_EQ(output.matched_control_ids.size(), 1000U);
}

// Controls must share sex and municipality with the case; "unknown" sex forms a stratum of its
// own. "far" is born outside the caliper, and "sibling" shares the case's family, so neither is
// drawn for "case-f".
TEST(CaseControlMatching, StrataGenderAndFamily) {
  auto config = testing::matching_config();
  config.matching.match_ratios = {9, 8, 7, 6, 5, 4, 3, 2, 1};
  std::vector<PersonRecord> persons = {
      exposed(person("case-f", "female", "101", date(2000, 1, 10)), date(2003, 1, 1)),
      exposed(person("case-u", "unknown", "101", date(2000, 1, 10)), date(2003, 2, 1)),
      person("f101", "female", "101", date(2000, 1, 1)),
      person("f102", "female", "102", date(2000, 1, 1)),
      person("m101", "male", "101", date(2000, 1, 1)),
      person("u101", "unknown", "101", date(2000, 1, 1)),
      person("far", "female", "101", date(2000, 2, 11)),  // 32 days after the case
      person("sibling", "female", "101", date(2000, 1, 1)),
      person("cousin", "female", "101", date(2000, 1, 1)),
  };
  // Index 0 is "case-f" and index 7 is "sibling". Only they carry a family id, so "cousin" stays
  // usable.
  persons[0].family_id = "fam-1";
  persons[7].family_id = "fam-1";  // same family as the case
  const auto output = run_case_control_matching(persons, config.window, config.matching,
                                                config.models.bootstrap_seed, 5);
  EXPECT_EQ(controls_of(output, "case-f"), (std::vector<std::string>{"cousin", "f101"}));
  EXPECT_EQ(controls_of(output, "case-u"), (std::vector<std::string>{"u101"}));
}

// Five candidate controls for one case, all born on the same day, under varied ratio lists and
// calipers.
TEST(CaseControlMatching, RatiosAndInvalidCriteria) {
  std::vector<PersonRecord> persons = {
      exposed(person("case", "female", "101", date(2000, 1, 1)), date(2003, 1, 1))};
  for (int i = 0; i < 4; ++i) {
    persons.push_back(person("c" + std::to_string(i), "female", "101", date(2000, 1, 1)));
  }
  struct Case {
    std::vector<std::uint64_t> ratios;
    std::int32_t caliper;
    std::size_t pairs;
  };
  // A leading 0 rejects the whole criteria and a later 0 is dropped. An empty list gives one
  // control. A negative caliper rejects, while a caliper of 0 still matches same-day births.
  const Case cases[] = {
      {{0}, 31, 0},                            // first ratio 0: the criteria are rejected
      {{3, 0}, 31, 3},                         // the 0 is dropped
      {{0, 3}, 31, 0},                         // first ratio 0 again
      {{}, 31, 1},                             // no list: one control
      {{4, 3, 2}, 31, 4}, {{4, 3, 2}, -1, 0},  // negative caliper
      {{4, 3, 2}, 0, 4},
  };
  for (const Case& c : cases) {
    auto config = testing::matching_config();
    config.matching.match_ratios = c.ratios;
    config.matching.match_caliper_days = c.caliper;
    const auto output = run_case_control_matching(persons, config.window, config.matching,
                                                  config.models.bootstrap_seed, 5);
    EXPECT_EQ(output.pairs.size(), c.pairs)
        << ::testing::PrintToString(c.ratios) << " caliper " << c.caliper;
    EXPECT_EQ(output.matched_control_ids.size(), c.pairs);
    // Even rejected criteria produce one row for the single stratum plus the "all" row.
    ASSERT_EQ(output.stratum_qc.size(), 2U);
    // The stratum row comes first and counts the case as matched only when at least one pair was
    // drawn.
    EXPECT_EQ(output.stratum_qc[0].matched_cases, c.pairs ? 1U : 0U);
    // Four balance rows are reported whether or not matching took place.
    EXPECT_EQ(output.balance.size(), 4U);
  }
}

// Eligible cases can also serve as controls for other cases: "d", diagnosed a month after "c", is
// drawn for "c". The female stratum row comes first although the male case "a" is first in the
// input.
TEST(CaseControlMatching, StratumQcRows) {
  auto config = testing::matching_config();
  config.matching.match_ratios = {1};
  const std::vector<PersonRecord> persons = {
      exposed(person("a", "male", "102", date(2000, 1, 1)), date(2003, 1, 1)),
      exposed(person("b", "female", "101", date(2000, 1, 1)), date(2003, 1, 1)),
      exposed(person("c", "female", "101", date(2001, 1, 1)), date(2003, 1, 1)),
      exposed(person("d", "female", "101", date(2001, 1, 1)), date(2003, 2, 1)),
      person("ctl-f", "female", "101", date(2000, 1, 2)),
      person("ctl-m", "male", "102", date(1999, 12, 31)),
  };
  const auto output = run_case_control_matching(persons, config.window, config.matching,
                                                config.models.bootstrap_seed, 5);
  // b takes ctl-f, c takes d (diagnosed later), a takes ctl-m; d finds nobody left.
  ASSERT_EQ(output.stratum_qc.size(), 3U);
  const auto& female = output.stratum_qc[0];
  EXPECT_EQ(female.strata_key, "sex=female|municipality=101");
  EXPECT_EQ(female.total_cases, 3U);
  EXPECT_EQ(female.matched_cases, 2U);
  EXPECT_EQ(female.unmatched_cases, 1U);
  // Exact equality holds because the expected rate is the same division, matched over total: 2
  // over 3.
  EXPECT_EQ(female.match_rate, 2.0 / 3.0);
  const auto& male = output.stratum_qc[1];
  EXPECT_EQ(male.strata_key, "sex=male|municipality=102");
  EXPECT_EQ(male.match_rate, 1.0);
  // The "all" row totals both strata: 3 of 4 cases matched gives 0.75.
  const auto& all = output.stratum_qc[2];
  EXPECT_EQ(all.strata_key, "all");
  EXPECT_EQ(all.total_cases, 4U);
  EXPECT_EQ(all.matched_cases, 3U);
  EXPECT_EQ(all.unmatched_cases, 1U);
  EXPECT_EQ(all.match_rate, 0.75);
}

// With default window and settings and no exposed persons, only the "all" row is produced.
TEST(CaseControlMatching, NoEligibleCases) {
  const std::vector<PersonRecord> persons = {person("a", "female", "101", date(2000, 1, 1)),
                                             person("b", "male", "101", date(2000, 1, 1))};
  const auto output = run_case_control_matching(persons, CohortWindow{}, MatchingSettings{},
                                                ModelSettings{}.bootstrap_seed, 5);
  EXPECT_TRUE(output.pairs.empty());
  ASSERT_EQ(output.stratum_qc.size(), 1U);
  const auto& all = output.stratum_qc[0];
  EXPECT_EQ(all.strata_key, "all");
  EXPECT_EQ(all.total_cases, 0U);
  EXPECT_EQ(all.matched_cases, 0U);
  EXPECT_EQ(all.unmatched_cases, 0U);
  // Zero cases give a rate of 0 rather than a 0/0 division.
  EXPECT_EQ(all.match_rate, 0.0);
  ASSERT_EQ(output.balance.size(), 4U);
  // Row 2 is sex: before matching, 1 female of 2 persons against an empty comparison side gives a
  // largest share of 0.5.
  EXPECT_EQ(output.balance[2].smd_before, 0.5);
}

// Two eligible records carry the id "dup", and there is one control.
TEST(CaseControlMatching, RepeatedPersonIdsCountedPerRecordAndPerId) {
  auto config = testing::matching_config();
  config.matching.match_ratios = {1};
  const std::vector<PersonRecord> persons = {
      exposed(person("dup", "female", "101", date(2000, 1, 1)), date(2003, 1, 1)),
      exposed(person("dup", "female", "101", date(2000, 1, 1)), date(2003, 1, 1)),
      person("ctl", "female", "101", date(2000, 1, 1)),
  };
  const auto output = run_case_control_matching(persons, config.window, config.matching,
                                                config.models.bootstrap_seed, 5);
  // Two subjects with one id: they never match each other (self_match), the
  // first takes the control, the second finds none. The stratum counts records,
  // "all" counts distinct ids.
  ASSERT_EQ(output.pairs.size(), 1U);
  // The stratum row reports both records as total and matched, since their shared id is matched.
  EXPECT_EQ(output.stratum_qc[0].total_cases, 2U);
  EXPECT_EQ(output.stratum_qc[0].matched_cases, 2U);
  // The "all" row, by contrast, reports 2 cases with 1 matched and 1 unmatched, in line with the
  // single pair.
  EXPECT_EQ(output.stratum_qc[1].total_cases, 2U);
  EXPECT_EQ(output.stratum_qc[1].matched_cases, 1U);
  EXPECT_EQ(output.stratum_qc[1].unmatched_cases, 1U);
}

// Thirty cases exposed on distinct days and 600 controls spread over 28 birth days and two sexes.
// Runs with the same seed must give identical pair rows, and another seed must change the draw.
TEST(CaseControlMatching, SameSeedSamePairsOtherSeedOtherDraws) {
  std::vector<PersonRecord> persons;
  for (int i = 0; i < 30; ++i) {
    // Odd indices are female; birth days cycle through January 1 to 28.
    persons.push_back(exposed(person("case" + std::to_string(i), i % 2 ? "female" : "male", "101",
                                     date(2000, 1, 1 + i % 28)),
                              date(2003, 1, 1 + i)));
  }
  for (int i = 0; i < 600; ++i) {
    persons.push_back(person("ctl" + std::to_string(i), i % 2 ? "female" : "male", "101",
                             date(2000, 1, 1 + i % 28)));
  }
  auto config = testing::matching_config();
  const auto first = run_case_control_matching(persons, config.window, config.matching,
                                               config.models.bootstrap_seed, 5);
  const auto second = run_case_control_matching(persons, config.window, config.matching,
                                                config.models.bootstrap_seed, 5);
  // Only the seed differs between the "other" run and the first two.
  config.models.bootstrap_seed = 43;
  const auto other = run_case_control_matching(persons, config.window, config.matching,
                                               config.models.bootstrap_seed, 5);
  auto rows = [](const MatchingRunOutput& output) {
    std::vector<std::string> result;
    for (const auto& row : output.pairs) {
      result.push_back(row.pair_id + "," + row.case_id + "," + row.control_id);
    }
    return result;
  };
  // 120 pairs is four controls for each of the 30 cases under the fixture's default ratios.
  EXPECT_EQ(first.pairs.size(), 120U);
  EXPECT_EQ(rows(first), rows(second));
  EXPECT_NE(rows(first), rows(other));
}

// A random cohort for comparing whole runs: three sexes, a few
// municipalities, births over six years (some missing), shared families,
// repeated ids, and exposures at all ages, some outside the window.
std::vector<PersonRecord> random_persons(std::uint64_t seed) {
  // A seeded `mt19937_64` makes each seed yield the same cohort every time.
  std::mt19937_64 random(seed);
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const std::string sexes[] = {"male", "female", "unknown"};
  std::vector<PersonRecord> persons;
  for (int i = 0; i < 1500; ++i) {
    // About one record in 100 takes the number of a record already seen, which gives repeated ids.
    const std::string id =
        pick(0, 99) == 0 ? "P" + std::to_string(pick(0, i)) : "P" + std::to_string(i);
    std::optional<platform::Date> birth;
    // About one record in 50 has no birth date; the rest are born within six years of 1998-01-01.
    if (pick(0, 49) != 0) birth = platform::Date{date(1998, 1, 1).days + pick(0, 6 * 365)};
    PersonRecord record = person(id, sexes[pick(0, 2)], std::to_string(101 + pick(0, 3)), birth);
    // Each run of three consecutive records shares a family id.
    record.family_id = "F" + std::to_string(i / 3);
    // About one in 15 of those born is exposed at an age from 0 to about 9, so some exceed each
    // age limit and some fall outside the window.
    if (birth && pick(0, 14) == 0) {
      record = exposed(std::move(record), platform::Date{birth->days + pick(0, 9 * 365)});
    }
    persons.push_back(std::move(record));
  }
  return persons;
}

// Turns pairs, QC rows and balance rows into strings, so one equality check covers a whole run and
// a failure shows the differing row.
std::vector<std::string> all_rows(const MatchingRunOutput& output) {
  std::vector<std::string> rows;
  for (const auto& row : output.pairs) {
    rows.push_back(row.pair_id + "," + row.case_id + "," + row.control_id);
  }
  for (const auto& row : output.stratum_qc) {
    rows.push_back(fmt::format("{},{},{},{},{}", row.strata_key, row.total_cases, row.matched_cases,
                               row.unmatched_cases, row.match_rate));
  }
  for (const auto& row : output.balance) {
    rows.push_back(
        fmt::format("{},{},{},{}", row.covariate, row.type, row.smd_before, row.smd_after));
  }
  return rows;
}

// Selecting only the persons near cases must reproduce a run over everyone in every pair, QC row
// and balance figure. The check spans eight random cohorts and each caliper, ratio list and age
// limit in the table.
TEST(CaseControlMatching, PersonsNearCasesGiveTheRunOfEveryone) {
  struct Case {
    std::int32_t caliper;
    std::vector<std::uint64_t> ratios;
    std::int32_t max_dx_age;
  };
  // The table includes a caliper of 0, a negative caliper, an empty ratio list, a 2000-day
  // caliper, and age limits from 5 to 100.
  const Case cases[] = {{31, {4, 3, 2}, 5}, {0, {1}, 5},   {400, {6, 2}, 17},
                        {-1, {4}, 5},       {31, {}, 100}, {2000, {3}, 8}};
  for (const Case& test : cases) {
    auto config = testing::matching_config();
    config.matching.match_caliper_days = test.caliper;
    config.matching.match_ratios = test.ratios;
    std::size_t pairs = 0;
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
      const std::vector<PersonRecord> persons = random_persons(seed);
      // The same seed drives both the cohort and the matching draw for that cohort.
      config.models.bootstrap_seed = seed;
      const auto near = run_case_control_matching(persons, config.window, config.matching,
                                                  config.models.bootstrap_seed, test.max_dx_age,
                                                  MatchingSubjects::NearCases);
      const auto everyone = run_case_control_matching(persons, config.window, config.matching,
                                                      config.models.bootstrap_seed, test.max_dx_age,
                                                      MatchingSubjects::Everyone);
      ASSERT_EQ(all_rows(near), all_rows(everyone))
          << "caliper " << test.caliper << " seed " << seed;
      // Pairs are summed over all eight seeds, so the check below sees every draw made under one
      // table entry.
      pairs += everyone.pairs.size();
    }
    // Only the negative caliper, which the library rejects, draws nothing.
    EXPECT_EQ(pairs == 0, test.caliper < 0) << "caliper " << test.caliper;
  }
}

}  // namespace
}  // namespace corvane

/*
 * Tests `persons_in_matching_reach`, which cuts a cohort down to the eligible cases plus the
 * same-stratum persons born within a window of a case's birth date, kept in input order. It also
 * tests `matching_subject_positions`, whose ascending positions feed an overload of
 * `run_case_control_matching`. Small fixtures check the window edges and the effect of the age
 * limit. A fixed mixed cohort then checks that runs over the reduced set, over the found
 * positions, and under any OpenMP thread count give the same pairs and balance as a full run.
 */
#include "analytics/matching/matching_reach.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analytics/matching/case_control_matching.h"
#include "analytics/matching/person_fixtures.h"

namespace corvane {
namespace {

using testing::date;
using testing::exposed;
using testing::person;

// Keeps input order, so the expected lists also check that the reach preserves it.
std::vector<std::string> ids_of(const std::vector<PersonRecord>& persons) {
  std::vector<std::string> ids;
  for (const PersonRecord& record : persons) ids.push_back(record.person_id);
  return ids;
}

// One case (born 2010-03-01, female, "101") and persons around it.
std::vector<PersonRecord> persons_around_one_case() {
  // The case is diagnosed at about age 2. The edge persons sit exactly 31 and 32 days from its
  // birth date, counting February 2010 as 28 days.
  return {
      person("before_edge", "female", "101", date(2010, 1, 29)),  // 31 days before
      person("too_early", "female", "101", date(2010, 1, 28)),    // 32 days before
      exposed(person("case", "female", "101", date(2010, 3, 1)), date(2012, 5, 1)),
      person("other_sex", "male", "101", date(2010, 3, 1)),
      person("other_place", "female", "102", date(2010, 3, 1)),
      person("no_birth", "female", "101", std::nullopt),
      person("after_edge", "female", "101", date(2010, 4, 1)),  // 31 days after
      person("too_late", "female", "101", date(2010, 4, 2)),    // 32 days after
      // Exposed too late for the case limit: only a possible control.
      exposed(person("older_case", "female", "101", date(2010, 2, 15)), date(2019, 1, 1)),
  };
}

// A 31-day window keeps both 31-day edges and drops the 32-day ones. A 32-day window adds those.
// Other sex, other municipality and a missing birth date are never kept, and "older_case" stays as
// a same-stratum neighbour born 14 days earlier.
TEST(MatchingReach, KeepsTheCasesStratumWithinTheWindowInPersonOrder) {
  const RunConfig config = testing::matching_config();
  EXPECT_EQ(ids_of(persons_in_matching_reach(persons_around_one_case(), config.window, 5, 31)),
            (std::vector<std::string>{"before_edge", "case", "after_edge", "older_case"}));
  EXPECT_EQ(ids_of(persons_in_matching_reach(persons_around_one_case(), config.window, 5, 32)),
            (std::vector<std::string>{"before_edge", "too_early", "case", "after_edge", "too_late",
                                      "older_case"}));
}

// A limit of 17 makes "older_case", diagnosed at about 8, a case too, and persons near its birth
// date of 2010-02-15 join the reach. "near_older" is 26 days away.
TEST(MatchingReach, AWiderCaseLimitAddsTheOlderCasesNeighbours) {
  std::vector<PersonRecord> persons = persons_around_one_case();
  persons.push_back(person("near_older", "female", "101", date(2010, 1, 20)));
  const RunConfig config = testing::matching_config();
  const auto primary = ids_of(persons_in_matching_reach(persons, config.window, 5, 31));
  const auto expanded = ids_of(persons_in_matching_reach(persons, config.window, 17, 31));
  EXPECT_EQ(std::ranges::count(primary, "near_older"), 0);
  EXPECT_EQ(std::ranges::count(expanded, "near_older"), 1);
  EXPECT_EQ(std::ranges::count(expanded, "too_early"), 1);  // 18 days from older_case
}

// With a window of 0 or below, only cases and same-stratum persons born on a case's exact birth
// day remain. "older_case" is not a case at limit 5 and is born two weeks away, so it drops out.
TEST(MatchingReach, ZeroOrNegativeWindowKeepsTheCasesAndTheirBirthDayTwins) {
  std::vector<PersonRecord> persons = persons_around_one_case();
  persons.push_back(person("twin", "female", "101", date(2010, 3, 1)));
  const RunConfig config = testing::matching_config();
  EXPECT_EQ(ids_of(persons_in_matching_reach(persons, config.window, 5, 0)),
            (std::vector<std::string>{"case", "twin"}));
  EXPECT_EQ(ids_of(persons_in_matching_reach(persons, config.window, 5, -1)),
            (std::vector<std::string>{"case", "twin"}));
}

// Both an empty cohort and a cohort without any exposed person give an empty reach.
TEST(MatchingReach, NoCasesOrNoPersonsKeepNobody) {
  const RunConfig config = testing::matching_config();
  EXPECT_TRUE(persons_in_matching_reach({}, config.window, 5, 31).empty());
  const std::vector<PersonRecord> unexposed = {
      person("a", "female", "101", date(2010, 3, 1)),
      person("b", "female", "101", date(2010, 3, 2)),
  };
  EXPECT_TRUE(persons_in_matching_reach(unexposed, config.window, 5, 31).empty());
}

// A cohort of `size` persons in a handful of strata, born over three
// years, some exposed at various ages, some sharing families, some without a
// birth date; fixed, so every run sees the same persons.
std::vector<PersonRecord> mixed_cohort(int size = 600) {
  // The generator state starts from a fixed value, so every call builds the same cohort, and a
  // larger size only appends persons.
  std::vector<PersonRecord> persons;
  std::uint64_t state = 12345;
  const auto next = [&state](std::uint64_t bound) {
    // Unsigned arithmetic wraps modulo 2^64. The upper bits after the shift are reduced modulo
    // `bound`.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % bound;
  };
  const std::array<const char*, 3> sexes = {"female", "male", "unknown"};
  // "unknown" also appears as a municipality, which gives it a stratum of its own.
  const std::array<const char*, 3> places = {"101", "202", "unknown"};
  for (int i = 0; i < size; ++i) {
    const std::string id = "p" + std::to_string(1000 + i);
    std::optional<platform::Date> birth;
    // About one person in 40 lacks a birth date; the rest are born within three years of
    // 2004-01-01.
    if (next(40) != 0) {
      birth = platform::Date{date(2004, 1, 1).days + static_cast<std::int64_t>(next(3 * 365))};
    }
    PersonRecord record = person(id, sexes[next(3)], places[next(3)], birth);
    // About one in five gets one of 20 shared family ids, so families join otherwise unrelated
    // records.
    if (next(5) == 0) record.family_id = "family" + std::to_string(next(20));
    // About one in six of those born is exposed at an age of up to about 12 years, so the limits
    // of 5 and 17 select different cases.
    if (birth && next(6) == 0) {
      const auto age_days = static_cast<std::int64_t>(next(12 * 365));
      record = exposed(std::move(record), platform::Date{birth->days + age_days});
    }
    persons.push_back(std::move(record));
  }
  return persons;
}

// The pairs over the reach are the pairs over the whole cohort, field by field.
TEST(MatchingReach, RunsOverTheReachDrawTheSamePairsAsOverEveryone) {
  const std::vector<PersonRecord> persons = mixed_cohort();
  struct Case {
    std::vector<std::uint64_t> ratios;
    std::int32_t caliper;
    std::int32_t max_dx_age;
    std::uint64_t seed;
  };
  // Besides valid settings, the table has a leading ratio of 0 and a negative caliper, which must
  // give the same empty result over the reach as over everyone.
  const std::vector<Case> cases = {
      {{4, 3, 2}, 31, 5, 42}, {{1}, 31, 5, 42},       {{2}, 15, 5, 7},  {{4, 3, 2}, 15, 17, 42},
      {{3}, 0, 17, 1},        {{4, 3, 2}, 400, 5, 3}, {{0}, 31, 5, 42}, {{2}, -1, 5, 42},
  };
  for (const Case& c : cases) {
    RunConfig config = testing::matching_config();
    config.matching.match_ratios = c.ratios;
    config.matching.match_caliper_days = c.caliper;
    config.models.bootstrap_seed = c.seed;
    const MatchingRunOutput everyone = run_case_control_matching(
        persons, config.window, config.matching, config.models.bootstrap_seed, c.max_dx_age);
    // Only valid settings with a caliper of at least 15 must produce pairs, which keeps the
    // equality checks below from passing on empty output.
    if (c.caliper >= 15 && c.ratios.front() > 0) {
      EXPECT_FALSE(everyone.pairs.empty()) << "caliper " << c.caliper;
    }
    // A list built for a wider caliper serves a narrower one as well.
    for (const std::int32_t window : {c.caliper, c.caliper + 20}) {
      const std::vector<PersonRecord> reach =
          persons_in_matching_reach(persons, config.window, c.max_dx_age, window);
      // The reach must be strictly smaller than the cohort, so the equal pairs show that the
      // pruning dropped persons without changing any draw.
      EXPECT_LT(reach.size(), persons.size());
      const MatchingRunOutput reached = run_case_control_matching(
          reach, config.window, config.matching, config.models.bootstrap_seed, c.max_dx_age);
      // Pairs are compared position by position, so order, pair-id numbering and ids must all
      // agree.
      ASSERT_EQ(reached.pairs.size(), everyone.pairs.size())
          << "caliper " << c.caliper << " window " << window;
      for (std::size_t i = 0; i < everyone.pairs.size(); ++i) {
        EXPECT_EQ(reached.pairs[i].pair_id, everyone.pairs[i].pair_id);
        EXPECT_EQ(reached.pairs[i].case_id, everyone.pairs[i].case_id);
        EXPECT_EQ(reached.pairs[i].control_id, everyone.pairs[i].control_id);
      }
      EXPECT_EQ(reached.matched_case_ids, everyone.matched_case_ids);
    }
  }
}

// Encodes each pair as id, case and control, for comparing whole lists in order.
std::vector<std::string> pair_texts(const MatchingRunOutput& output) {
  std::vector<std::string> texts;
  for (const MatchedPairRow& pair : output.pairs) {
    texts.push_back(pair.pair_id + ":" + pair.case_id + ">" + pair.control_id);
  }
  return texts;
}

// The subjects found ahead of a run, as the matching stage finds them, give
// that run: ascending positions of persons with a birth date, all of them for
// `Everyone`.
TEST(MatchingReach, SubjectsFoundBeforehandGiveTheSameRun) {
  // The positions must be ascending and point only at persons with a birth date. `Everyone`
  // selects every such person, and `NearCases` selects fewer.
  const std::vector<PersonRecord> persons = mixed_cohort();
  RunConfig config = testing::matching_config();
  config.matching.match_ratios = {4, 3, 2};
  const auto with_birth_date = static_cast<std::size_t>(std::ranges::count_if(
      persons, [](const PersonRecord& person) { return person.birth_date.has_value(); }));
  for (const MatchingSubjects selection :
       {MatchingSubjects::NearCases, MatchingSubjects::Everyone}) {
    const std::vector<std::size_t> positions = matching_subject_positions(
        persons, config.window, config.matching.match_caliper_days, 5, selection);
    EXPECT_TRUE(std::ranges::is_sorted(positions));
    EXPECT_TRUE(std::ranges::all_of(
        positions, [&](std::size_t at) { return persons[at].birth_date.has_value(); }));
    if (selection == MatchingSubjects::Everyone) {
      EXPECT_EQ(positions.size(), with_birth_date);
    } else {
      EXPECT_LT(positions.size(), with_birth_date);
    }
    // The direct run and the run from precomputed positions share seed 42 and age limit 5, so any
    // difference comes from how the subjects were found.
    const MatchingRunOutput direct =
        run_case_control_matching(persons, config.window, config.matching, 42, 5, selection);
    const MatchingRunOutput found =
        run_case_control_matching(persons, positions, config.window, config.matching, 42, 5);
    EXPECT_FALSE(direct.pairs.empty());
    EXPECT_EQ(pair_texts(found), pair_texts(direct));
    // For QC only the row counts are compared; balance is compared figure by figure.
    EXPECT_EQ(found.stratum_qc.size(), direct.stratum_qc.size());
    ASSERT_EQ(found.balance.size(), direct.balance.size());
    for (std::size_t i = 0; i < direct.balance.size(); ++i) {
      EXPECT_EQ(found.balance[i].smd_before, direct.balance[i].smd_before);
      EXPECT_EQ(found.balance[i].smd_after, direct.balance[i].smd_after);
    }
  }
}

// Enough persons that every thread searches, copies and builds subjects for a part.
TEST(MatchingReach, ThreadCountChangesNothing) {
  // Thirty thousand persons give each thread a share of the search, the copy and the subject
  // building.
  const std::vector<PersonRecord> persons = mixed_cohort(30000);
  const RunConfig config = testing::matching_config();
  // Each run sets the thread count and restores the previous maximum afterwards, so the setting
  // does not carry into later tests.
  const auto run = [&](int threads) {
    const int before = omp_get_max_threads();
    omp_set_num_threads(threads);
    auto reach = ids_of(persons_in_matching_reach(persons, config.window, 17, 31));
    const std::vector<std::size_t> positions =
        matching_subject_positions(persons, config.window, config.matching.match_caliper_days, 17,
                                   MatchingSubjects::NearCases);
    auto pairs = pair_texts(
        run_case_control_matching(persons, positions, config.window, config.matching, 7, 17));
    omp_set_num_threads(before);
    return std::pair(std::move(reach), std::move(pairs));
  };
  const auto one = run(1);
  // Non-empty results at one thread keep the equality checks below from passing trivially.
  EXPECT_FALSE(one.first.empty());
  EXPECT_FALSE(one.second.empty());
  // The reach ids and the pair texts at 4 and at 3 threads must both equal the single-thread
  // result.
  EXPECT_EQ(run(4), one);
  EXPECT_EQ(run(3), one);
}

}  // namespace
}  // namespace corvane

/*
 * Tests run_role_transition_matching end to end, along with case_order and the ratio helpers.
 * Subjects whose event falls before the age limit become cases in event-date order. Each case
 * draws controls from subjects whose event is later than its own or who have none, within the
 * birth-date window and the constraints. The largest listed ratio that the eligible candidates can
 * fill is drawn by a seeded generator, so one seed gives one outcome. A drawn unique key counts
 * against later cases only.
 */
#include "pairloom/role_transition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "pairloom/constraints.h"
#include "platform/random/seeded_generator.h"
#include "platform/random/uniform_index.h"
#include "subject_builder.h"

namespace pairloom {
namespace {

using testing::date;
using testing::Pairs;
using testing::pairs_of;

// Controls per case, sorted, for checks that do not depend on the draws.
std::map<std::string, std::vector<std::string>> controls_by_case(const MatchOutcome& outcome) {
  std::map<std::string, std::vector<std::string>> result;
  for (const auto& pair : outcome.pairs) result[pair.case_id].push_back(pair.control_id);
  // Sorting makes the comparison independent of draw order.
  for (auto& [id, controls] : result) std::sort(controls.begin(), controls.end());
  return result;
}

// A 100000-day window spans every birth date used here, and replacement keeps drawn controls
// available. Only event order and the constraints then limit eligibility.
MatchCriteria wide_criteria() {
  MatchCriteria criteria;
  criteria.birth_date_window_days = 100000;
  criteria.allow_replacement = true;
  return criteria;
}

// Every ratio from 1 to 10: each case takes all of its eligible candidates.
const std::vector<std::uint64_t> kTakeAll = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// A candidate must have no event or one strictly later than the case's. P (2004) can take
// everyone, while C1 and E (both 2005) exclude each other. Late's event lies past the 10-year
// limit, so it is never a case but is a control for all.
TEST(RoleTransitionMatching, LaterCasesServeAsControlsFirst) {
  testing::SubjectBuilder people;
  people.add("C1", date(2000, 1, 1), date(2005, 1, 1));
  people.add("E", date(2000, 1, 1), date(2005, 1, 1));  // same event date as C1
  people.add("C2", date(2000, 1, 1), date(2006, 1, 1));
  people.add("P", date(2000, 1, 1), date(2004, 1, 1));
  people.add("Late", date(2000, 1, 1), date(2030, 1, 1));  // event beyond the age limit
  people.add("N1", date(2000, 1, 1));
  people.add("N2", date(2000, 1, 1));
  // With replacement and ratios 1 to 10, each case takes every eligible candidate, six for P.
  const auto outcome =
      run_role_transition_matching(people.subjects(), wide_criteria(), kTakeAll, 10, {}, 1);
  using Ids = std::vector<std::string>;
  const std::map<std::string, Ids> expected = {
      {"P", {"C1", "C2", "E", "Late", "N1", "N2"}},
      {"C1", {"C2", "Late", "N1", "N2"}},
      {"E", {"C2", "Late", "N1", "N2"}},
      {"C2", {"Late", "N1", "N2"}},
  };
  EXPECT_EQ(controls_by_case(outcome), expected);
  // Cases in event order, equal dates by id; each case's pairs together.
  std::vector<std::string> case_sequence;
  // Records each change of case id, which shows that each case's pairs come out together.
  for (const auto& pair : outcome.pairs) {
    if (case_sequence.empty() || case_sequence.back() != pair.case_id) {
      case_sequence.push_back(pair.case_id);
    }
  }
  EXPECT_EQ(case_sequence, (Ids{"P", "C1", "E", "C2"}));
}

// An event must fall before birth plus the age limit. at-limit (exactly age 10) is left out, and
// so is leap-limit, whose event falls on 2010-02-28, the clamped tenth birthday of 2000-02-29.
// leap, one day earlier, is in, and prenatal's event before birth counts. far's limit lies beyond
// the calendar. Order: prenatal, early, the 2003 events by id (a, a, ab, b), then leap.
TEST(RoleTransitionMatching, CaseOrderAndAgeLimit) {
  testing::SubjectBuilder people;
  people.add("b", date(2000, 1, 1), date(2003, 1, 1));
  people.add("ab", date(2000, 1, 1), date(2003, 1, 1));
  people.add("a", date(2000, 1, 1), date(2003, 1, 1));
  people.add("a", date(1999, 1, 1), date(2003, 1, 1));  // equal key: subject order
  people.add("early", date(2000, 1, 1), date(2002, 1, 1));
  people.add("none", date(2000, 1, 1));
  people.add("at-limit", date(2000, 1, 1), date(2010, 1, 1));
  people.add("leap", date(2000, 2, 29), date(2010, 2, 27));
  people.add("leap-limit", date(2000, 2, 29), date(2010, 2, 28));
  people.add("prenatal", date(2000, 1, 1), date(1999, 12, 31));
  people.add("far", date(platform::kMaxYear - 5, 1, 1), date(platform::kMaxYear - 4, 1, 1));
  EXPECT_EQ(case_order(people.subjects(), 10), (std::vector<std::uint64_t>{9, 4, 2, 3, 1, 0, 7}));
  // Age 0: the limit is the birth date itself.
  EXPECT_EQ(case_order(people.subjects(), 0), (std::vector<std::uint64_t>{9}));
  // A limit beyond the calendar makes no case.
  EXPECT_EQ(case_order(people.subjects(), 255),
            (std::vector<std::uint64_t>{9, 4, 2, 3, 1, 0, 6, 7, 8}));
}

// Z (0x5A) sorts before z (0x7A), which sorts before the e-acute's first byte (0xC3), as unsigned
// byte comparison requires.
TEST(RoleTransitionMatching, EqualEventDatesOrderIdsByUnsignedBytes) {
  testing::SubjectBuilder people;
  people.add("\xc3\xa9", date(2000, 1, 1), date(2003, 1, 1));  // UTF-8 e-acute: bytes above 0x7f
  people.add("z", date(2000, 1, 1), date(2003, 1, 1));
  people.add("Z", date(2000, 1, 1), date(2003, 1, 1));
  EXPECT_EQ(case_order(people.subjects(), 10), (std::vector<std::uint64_t>{2, 1, 0}));
}

// With ratio 3 and no replacement, no control id may appear twice anywhere in the outcome, even
// across cases.
TEST(RoleTransitionMatching, ReplacementOnAndOff) {
  testing::SubjectBuilder people;
  for (int i = 0; i < 40; ++i) {
    people.add("case" + std::to_string(i), date(2000, 1, 1), date(2001, 1, 1 + i % 28));
  }
  for (int i = 0; i < 30; ++i) people.add("ctl" + std::to_string(i), date(2000, 1, 1));
  MatchCriteria criteria = wide_criteria();
  const std::vector<std::uint64_t> ratios = {3};

  criteria.allow_replacement = false;
  const auto once = run_role_transition_matching(people.subjects(), criteria, ratios, 5, {}, 9);
  std::set<std::string> controls;
  for (const auto& pair : once.pairs) {
    EXPECT_TRUE(controls.insert(pair.control_id).second) << pair.control_id << " drawn twice";
  }

  // With replacement, every case gets three controls, none twice within one case, and at least one
  // control is shared by different cases.
  criteria.allow_replacement = true;
  const auto again = run_role_transition_matching(people.subjects(), criteria, ratios, 5, {}, 9);
  EXPECT_EQ(again.pairs.size(), 40U * 3);
  std::map<std::string, int> uses;
  for (const auto& [case_id, ids] : controls_by_case(again)) {
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << case_id;
    for (const auto& id : ids) ++uses[id];
  }
  EXPECT_TRUE(std::any_of(uses.begin(), uses.end(), [](const auto& u) { return u.second > 1; }));
}

// Window 0 leaves A only N1 and N2 (born 2000) and B only N3, N4 and N5 (born 2001). A draws both
// F controls despite their shared key, so the key counts only after A. B's F candidates, including
// N4 through its family id, are then excluded even with replacement on.
TEST(RoleTransitionMatching, UniqueKeyUsedUpForLaterCasesOnly) {
  testing::SubjectBuilder people;
  people.add("A", date(2000, 1, 1), date(2005, 1, 1));
  people.add("B", date(2001, 1, 1), date(2006, 1, 1));
  people.add("N1", date(2000, 1, 1), {}, {{"family", "F"}});
  people.add("N2", date(2000, 1, 1), {}, {{"family", "F"}});
  people.add("N3", date(2001, 1, 1), {}, {{"family", "F"}});
  people.add("N4", date(2001, 1, 1), {}, {}, "F");  // no attribute: its family id is its key
  people.add("N5", date(2001, 1, 1), {}, {{"family", "G"}});
  MatchCriteria criteria;
  criteria.birth_date_window_days = 0;
  criteria.allow_replacement = true;
  criteria.unique_key = "family";
  const std::vector<std::uint64_t> ratios = {2, 1};
  const auto outcome = run_role_transition_matching(people.subjects(), criteria, ratios, 10, {}, 3);
  using Ids = std::vector<std::string>;
  // A takes both F controls; B's F candidates are used up, only N5 remains.
  EXPECT_EQ(controls_by_case(outcome),
            (std::map<std::string, Ids>{{"A", {"N1", "N2"}}, {"B", {"N5"}}}));
}

// case-x has 5 candidates and takes 4, and case-y has 3 and takes 3. case-z's single candidate is
// fewer than the smallest ratio 2, so it draws none.
TEST(RoleTransitionMatching, RatioFallsBackToWhatTheCandidatesAllow) {
  // Three strata with 5, 3 and 1 candidates besides their case.
  testing::SubjectBuilder people;
  const std::pair<std::string, int> strata[] = {{"x", 5}, {"y", 3}, {"z", 1}};
  for (const auto& [stratum, candidates] : strata) {
    people.add("case-" + stratum, date(2000, 1, 1), date(2005, 1, 1), {{"s", stratum}});
    for (int i = 0; i < candidates; ++i) {
      people.add(stratum + std::to_string(i), date(2000, 1, 1), {}, {{"s", stratum}});
    }
  }
  MatchCriteria criteria = wide_criteria();
  criteria.strata_keys = {"s"};
  const std::vector<std::uint64_t> ratios = {4, 3, 2};
  const auto outcome = run_role_transition_matching(people.subjects(), criteria, ratios, 10, {}, 5);
  std::map<std::string, std::size_t> counts;
  for (const auto& [case_id, ids] : controls_by_case(outcome)) {
    counts[case_id] = ids.size();
    // id[0] is the control's stratum letter and case_id[5] is the letter after "case-".
    for (const auto& id : ids) EXPECT_EQ(id[0], case_id[5]) << "control from another stratum";
  }
  EXPECT_EQ(counts, (std::map<std::string, std::size_t>{{"case-x", 4}, {"case-y", 3}}));
}

// ratios_to_try drops zeros and repeats and sorts descending. An empty list falls back to the
// match ratio, but a list of only zeros leaves nothing to try. distinct_descending removes repeats
// only and keeps zero.
TEST(RoleTransitionMatching, RatioList) {
  const std::vector<std::uint64_t> mixed = {3, 3, 0, 5};
  EXPECT_EQ(ratios_to_try(mixed, 1), (std::vector<std::uint64_t>{5, 3}));
  EXPECT_EQ(ratios_to_try({}, 2), (std::vector<std::uint64_t>{2}));
  const std::vector<std::uint64_t> zeros = {0, 0};
  EXPECT_TRUE(ratios_to_try(zeros, 2).empty());
  // The clean-up the run configuration also uses: nothing dropped but repeats.
  const std::vector<std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>>> cases = {
      {{2, 4, 2, 3}, {4, 3, 2}}, {{3}, {3}}, {{1, 1}, {1}}, {{0, 2, 0}, {2, 0}}, {{}, {}}};
  for (const auto& [given, expected] : cases) EXPECT_EQ(distinct_descending(given), expected);

  testing::SubjectBuilder people;
  people.add("case", date(2000, 1, 1), date(2005, 1, 1));
  people.add("ctl", date(2000, 1, 1));
  // A list of only zeros yields no pairs even though a candidate exists.
  EXPECT_TRUE(run_role_transition_matching(people.subjects(), wide_criteria(), zeros, 10, {}, 1)
                  .pairs.empty());
  MatchCriteria two = wide_criteria();
  two.match_ratio = 2;  // empty list: the criteria's ratio, which needs 2 candidates
  EXPECT_TRUE(run_role_transition_matching(people.subjects(), two, {}, 10, {}, 1).pairs.empty());
  two.match_ratio = 1;
  EXPECT_EQ(run_role_transition_matching(people.subjects(), two, {}, 10, {}, 1).pairs.size(), 1U);
}

// Criteria that fail validation make the run return no pairs.
TEST(RoleTransitionMatching, InvalidCriteriaGiveNoPairs) {
  testing::SubjectBuilder people;
  people.add("case", date(2000, 1, 1), date(2005, 1, 1));
  people.add("ctl", date(2000, 1, 1));
  MatchCriteria negative = wide_criteria();
  negative.birth_date_window_days = -1;
  MatchCriteria zero = wide_criteria();
  zero.match_ratio = 0;
  const std::vector<std::uint64_t> ratios = {1};
  EXPECT_TRUE(
      run_role_transition_matching(people.subjects(), negative, ratios, 10, {}, 1).pairs.empty());
  EXPECT_TRUE(
      run_role_transition_matching(people.subjects(), zero, ratios, 10, {}, 1).pairs.empty());
}

// A case without the sex attribute matches only candidates without it. f-other's region attribute
// is ignored because region is not a key.
TEST(RoleTransitionMatching, StrataWithAbsentAttributes) {
  testing::SubjectBuilder people;
  people.add("case-f", date(2000, 1, 1), date(2005, 1, 1), {{"sex", "F"}});
  people.add("case-none", date(2000, 1, 1), date(2005, 1, 2));
  people.add("f", date(2000, 1, 1), {}, {{"sex", "F"}});
  people.add("m", date(2000, 1, 1), {}, {{"sex", "M"}});
  people.add("none", date(2000, 1, 1));
  people.add("f-other", date(2000, 1, 1), {}, {{"sex", "F"}, {"region", "north"}});
  MatchCriteria criteria = wide_criteria();
  criteria.strata_keys = {"sex"};
  const auto outcome =
      run_role_transition_matching(people.subjects(), criteria, kTakeAll, 10, {}, 1);
  using Ids = std::vector<std::string>;
  EXPECT_EQ(controls_by_case(outcome),
            (std::map<std::string, Ids>{{"case-f", {"f", "f-other"}}, {"case-none", {"none"}}}));
}

// The widest window reaches birth dates at both kMinYear and kMaxYear. At 30 days only near,
// exactly 30 days after the case's birth, is in, so the bound is inclusive.
TEST(RoleTransitionMatching, WindowAtTheThirtyTwoBitLimits) {
  testing::SubjectBuilder people;
  people.add("case", date(2000, 1, 1), date(2005, 1, 1));
  people.add("ancient", date(platform::kMinYear, 1, 1));
  people.add("future", date(platform::kMaxYear, 12, 31));
  people.add("near", date(2000, 1, 31));
  MatchCriteria criteria = wide_criteria();
  criteria.birth_date_window_days = 2147483647;
  const auto whole = run_role_transition_matching(people.subjects(), criteria, kTakeAll, 10, {}, 1);
  using Ids = std::vector<std::string>;
  EXPECT_EQ(controls_by_case(whole),
            (std::map<std::string, Ids>{{"case", {"ancient", "future", "near"}}}));
  criteria.birth_date_window_days = 30;
  const auto narrow =
      run_role_transition_matching(people.subjects(), criteria, kTakeAll, 10, {}, 1);
  EXPECT_EQ(controls_by_case(narrow), (std::map<std::string, Ids>{{"case", {"near"}}}));
}

TEST(RoleTransitionMatching, AdditionalConstraintsRunInOrderAfterTheBuiltins) {
  // A constraint that records what it is asked: it never sees the case itself
  // (self_match and the event rule come first) nor a candidate rejected earlier.
  class Recorder final : public MatchConstraint {
   public:
    explicit Recorder(std::vector<std::string>& seen) : seen_(seen) {}
    std::string_view name() const override { return "recorder"; }
    bool allows(const MatchingSubject&, const MatchingSubject& candidate,
                const MatchContext&) const override {
      seen_.emplace_back(candidate.participant.id);
      // Rejects only blocked, so the second recorder is consulted only for fine.
      return candidate.participant.id != "blocked";
    }

   private:
    std::vector<std::string>& seen_;
  };
  testing::SubjectBuilder people;
  people.add("case", date(2000, 1, 1), date(2005, 1, 1), {}, "fam");
  people.add("sibling", date(2000, 1, 2), {}, {}, "fam");
  people.add("blocked", date(2000, 1, 3));
  people.add("fine", date(2000, 1, 4));
  std::vector<std::string> first_seen, second_seen;
  const SameFamily same_family;
  const Recorder first(first_seen), second(second_seen);
  const std::vector<std::reference_wrapper<const MatchConstraint>> constraints = {same_family,
                                                                                  first, second};
  const auto outcome = run_role_transition_matching(people.subjects(), wide_criteria(), kTakeAll,
                                                    10, constraints, 1);
  EXPECT_EQ(pairs_of(outcome), (Pairs{{"case", "fine"}}));
  // sibling shares the case's family and is rejected by SameFamily before either recorder runs,
  // and blocked stops at the first recorder.
  EXPECT_EQ(first_seen, (std::vector<std::string>{"blocked", "fine"}));
  EXPECT_EQ(second_seen, (std::vector<std::string>{"fine"}));
}

// Builds a case and controls whose index order is known, and checks the drawn
// controls against draws made here from the same generator.
TEST(RoleTransitionMatching, DrawsFollowTheGeneratorWithSwapRemove) {
  testing::SubjectBuilder people;
  // First a case with exactly one candidate: its draw takes exactly one word.
  people.add("solo", date(1990, 1, 1), date(1995, 1, 1));
  people.add("solo-ctl", date(1990, 1, 1));
  // Then a case with 30 candidates: ten birth days given in descending order,
  // three subjects per day, so the index orders them by day and then by position.
  people.add("case", date(2000, 1, 20), date(2005, 1, 1));
  std::vector<std::string> expected_order(30);
  for (int i = 0; i < 30; ++i) {
    // Day runs 10, 10, 10, 9, ... down to 1, and each subject sits at (day - 1) * 3 + i % 3. So
    // c27, c28 and c29 (day 1) lead, and c0, c1 and c2 (day 10) come last.
    const int day = 10 - i / 3;  // 10, 10, 10, 9, ...
    people.add("c" + std::to_string(i), date(2000, 1, day));
    expected_order[static_cast<std::size_t>((day - 1) * 3 + i % 3)] = "c" + std::to_string(i);
  }
  MatchCriteria criteria;
  criteria.birth_date_window_days = 365;
  criteria.allow_replacement = true;
  // solo has one candidate and falls to ratio 1. case's 365-day window excludes the 1990 births,
  // leaving all 30 c subjects, and it takes 5.
  const std::vector<std::uint64_t> ratios = {5, 1};
  constexpr std::uint64_t kSeed = 20240601;
  const auto outcome =
      run_role_transition_matching(people.subjects(), criteria, ratios, 10, {}, kSeed);

  Pairs expected = {{"solo", "solo-ctl"}};
  platform::ChaCha12Rng rng(kSeed);
  EXPECT_EQ(platform::uniform_index(rng, 1), 0U);
  std::vector<std::string> eligible = expected_order;
  // Mirrors each draw: pick a slot among the remaining entries, move the last entry into it and
  // shrink, so later picks index the reordered list.
  for (int draw = 0; draw < 5; ++draw) {
    const auto k = platform::uniform_index(rng, eligible.size());
    expected.emplace_back("case", eligible[k]);
    eligible[k] = eligible.back();
    eligible.pop_back();
  }
  EXPECT_EQ(pairs_of(outcome), expected);
}

// Controls come in families of four whose family id is their unique key, since no family attribute
// is set. No subject has a gender, so the gender rule sees equal absent values. Each of the 20
// cases gets 4 controls (80 pairs), identical for a repeated seed and different for another seed.
TEST(RoleTransitionMatching, SameSeedSamePairsOtherSeedOtherDraws) {
  testing::SubjectBuilder people;
  for (int i = 0; i < 20; ++i) {
    people.add("case" + std::to_string(i), date(2000, 1, 1 + i), date(2005, 1, 1 + i),
               {{"sex", i % 2 ? "F" : "M"}});
  }
  for (int i = 0; i < 400; ++i) {
    people.add("ctl" + std::to_string(i), date(2000, 1 + i % 2, 1 + i % 28), {},
               {{"sex", i % 3 ? "F" : "M"}}, "fam" + std::to_string(i / 4));
  }
  MatchCriteria criteria;
  criteria.strata_keys = {"sex"};
  criteria.unique_key = "family";
  criteria.birth_date_window_days = 31;
  const std::vector<std::uint64_t> ratios = {4, 3, 2};
  const GenderMismatch gender(true);
  const SameFamily family;
  const std::vector<std::reference_wrapper<const MatchConstraint>> constraints = {gender, family};
  const auto first =
      run_role_transition_matching(people.subjects(), criteria, ratios, 10, constraints, 42);
  const auto second =
      run_role_transition_matching(people.subjects(), criteria, ratios, 10, constraints, 42);
  const auto other =
      run_role_transition_matching(people.subjects(), criteria, ratios, 10, constraints, 43);
  EXPECT_EQ(first.pairs.size(), 80U);
  EXPECT_EQ(pairs_of(first), pairs_of(second));
  EXPECT_NE(pairs_of(first), pairs_of(other));
}

}  // namespace
}  // namespace pairloom

// The indexed control search against the plain one: the same pairs, in the same
// order, for random cohorts under every kind of rule the index applies itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "pairloom/constraints.h"
#include "pairloom/role_transition.h"
#include "role_transition/algorithm/indexed_controls.h"
#include "subject_builder.h"

namespace pairloom {
namespace {

using testing::date;
using testing::Pairs;
using testing::pairs_of;

// A constraint of a kind the index does not know.
class AllowAll final : public MatchConstraint {
 public:
  std::string_view name() const override { return "allow_all"; }
  bool allows(const MatchingSubject&, const MatchingSubject&, const MatchContext&) const override {
    return true;
  }
};

struct CohortShape {
  int subjects = 400;
  int birth_span_days = 1500;
  bool parent_dates = false;  // some subjects get parent birth dates
};

// A cohort that exercises every rule: few strata values (some absent), genders
// M, F and absent, families of a few (plus a shared empty family text and no
// family), a unique-key attribute on half of the subjects, repeated ids, and
// events for a third of the subjects, some beyond the case age limit.
testing::SubjectBuilder random_cohort(std::uint64_t seed, const CohortShape& shape) {
  std::mt19937_64 random(seed);
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  testing::SubjectBuilder people;
  const std::int64_t first_birth = date(2000, 1, 1).days;
  for (int i = 0; i < shape.subjects; ++i) {
    const std::string id =
        pick(0, 49) == 0 ? "S" + std::to_string(pick(0, i)) : "S" + std::to_string(i);
    const platform::Date birth{first_birth + pick(0, shape.birth_span_days)};
    std::optional<platform::Date> event;
    if (pick(0, 2) == 0) event = platform::Date{birth.days + pick(0, 12 * 365)};
    const int family_kind = pick(0, 9);
    std::optional<std::string> family;
    if (family_kind == 0) {
      family = "";
    } else if (family_kind != 1) {
      family = "F" + std::to_string(i / 3 + pick(0, 1));
    }
    const std::string sex = pick(0, 1) == 0 ? "a" : "b";
    MatchingSubject* subject = nullptr;
    switch (pick(0, 3)) {
      case 0:
        subject = &people.add(id, birth, event, {{"sex", sex}}, family);
        break;
      case 1:
        subject = &people.add(id, birth, event, {{"sex", sex}, {"region", "x"}}, family);
        break;
      case 2:
        subject = &people.add(id, birth, event,
                              {{"sex", sex}, {"key", "K" + std::to_string(pick(0, 150))}}, family);
        break;
      default:
        subject = &people.add(id, birth, event, {{"region", pick(0, 1) == 0 ? "x" : "y"}}, family);
        break;
    }
    const int gender = pick(0, 4);
    if (gender < 2) subject->participant.gender = gender == 0 ? "M" : "F";
    if (shape.parent_dates && pick(0, 2) == 0) {
      subject->participant.first_parent_birth_date = platform::Date{first_birth - pick(0, 9000)};
      subject->participant.second_parent_birth_date = platform::Date{first_birth - pick(0, 9000)};
    }
  }
  return people;
}

struct SearchCase {
  std::string name;
  std::int32_t window = 30;
  std::vector<std::uint64_t> ratios = {4, 3, 2};
  std::uint64_t match_ratio = 1;
  bool allow_replacement = false;
  std::optional<std::string> unique_key;
  std::vector<std::string> strata_keys;
  std::optional<bool> gender_rule;  // none: no gender constraint
  bool same_family = false;
  std::optional<ParentDateMode> parent_mode;
  bool parent_dates = false;
  std::uint8_t max_case_age_years = 6;
};

// Failures name the case rather than dump its bytes.
void PrintTo(const SearchCase& test, std::ostream* out) { *out << test.name; }

class IndexedSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(IndexedSearch, GivesThePlainSearchPairsInOrder) {
  const SearchCase& test = GetParam();
  MatchCriteria criteria;
  criteria.birth_date_window_days = test.window;
  criteria.match_ratio = test.match_ratio;
  criteria.allow_replacement = test.allow_replacement;
  criteria.unique_key = test.unique_key;
  criteria.strata_keys = test.strata_keys;

  const GenderMismatch gender(test.gender_rule.value_or(false));
  const SameFamily family;
  const ParentDateMismatch parents(400, test.parent_mode.value_or(ParentDateMode::Off), false);
  std::vector<std::reference_wrapper<const MatchConstraint>> constraints;
  if (test.gender_rule) constraints.emplace_back(gender);
  if (test.same_family) constraints.emplace_back(family);
  if (test.parent_mode) constraints.emplace_back(parents);

  std::size_t total_pairs = 0;
  for (std::uint64_t seed = 1; seed <= 25; ++seed) {
    CohortShape shape;
    shape.parent_dates = test.parent_dates;
    testing::SubjectBuilder people = random_cohort(seed, shape);
    const auto indexed = run_role_transition_matching(people.subjects(), criteria, test.ratios,
                                                      test.max_case_age_years, constraints,
                                                      seed * 7919, ControlSearch::Indexed);
    const auto plain = run_role_transition_matching(people.subjects(), criteria, test.ratios,
                                                    test.max_case_age_years, constraints,
                                                    seed * 7919, ControlSearch::Scan);
    ASSERT_EQ(pairs_of(indexed), pairs_of(plain)) << "seed " << seed;
    total_pairs += plain.pairs.size();
  }
  EXPECT_GT(total_pairs, 0U);  // the table's cases all draw something
}

// Each case changes the defaults of SearchCase in one or a few ways.
std::vector<SearchCase> search_cases() {
  std::vector<SearchCase> cases;
  const auto add = [&cases](std::string name) -> SearchCase& {
    SearchCase& added = cases.emplace_back();
    added.name = std::move(name);
    return added;
  };
  add("NoRules");
  {
    SearchCase& c = add("ZeroWindow");
    c.window = 0;
    c.ratios = {1};
  }
  {
    SearchCase& c = add("WideWindowTakesMany");
    c.window = 2000;
    c.ratios = {12, 5};
  }
  {
    SearchCase& c = add("MatchRatioWithoutList");
    c.ratios = {};
    c.match_ratio = 3;
  }
  add("RatioListWithZeroAndRepeats").ratios = {0, 2, 5, 2};
  add("Replacement").allow_replacement = true;
  add("UniqueKeyAttribute").unique_key = "key";
  add("UniqueKeyFallsBackToFamily").unique_key = "absent";
  {
    SearchCase& c = add("UniqueKeyWithReplacement");
    c.window = 200;
    c.allow_replacement = true;
    c.unique_key = "key";
  }
  add("OneStratum").strata_keys = {"sex"};
  add("StrataWithAbsentValues").strata_keys = {"sex", "region"};
  add("GenderRule").gender_rule = true;
  add("GenderRuleOff").gender_rule = false;
  {
    SearchCase& c = add("SameFamily");
    c.window = 200;
    c.same_family = true;
  }
  {
    SearchCase& c = add("ParentRuleOff");
    c.parent_mode = ParentDateMode::Off;
    c.parent_dates = true;
  }
  add("ParentRuleWithoutDates").parent_mode = ParentDateMode::BothParents;
  add("FirstParentRuleWithoutDates").parent_mode = ParentDateMode::FirstParentOnly;
  {
    SearchCase& c = add("ParentDatesFallBackToScan");
    c.parent_mode = ParentDateMode::BothParents;
    c.parent_dates = true;
  }
  {
    SearchCase& c = add("AsTheProgramRuns");
    c.window = 31;
    c.unique_key = "family_attribute_absent";
    c.strata_keys = {"sex", "region"};
    c.gender_rule = true;
    c.same_family = true;
    c.parent_mode = ParentDateMode::BothParents;
  }
  {
    SearchCase& c = add("EverythingWide");
    c.window = 400;
    c.ratios = {6, 3, 1};
    c.unique_key = "key";
    c.strata_keys = {"region"};
    c.gender_rule = true;
    c.same_family = true;
    c.max_case_age_years = 12;
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Rules, IndexedSearch, ::testing::ValuesIn(search_cases()),
                         [](const ::testing::TestParamInfo<SearchCase>& param) {
                           return param.param.name;
                         });

TEST(IndexedSearch, ConstraintsOfAnUnknownKindFallBackToThePlainSearch) {
  const GenderMismatch gender(true);
  const SameFamily family;
  const AllowAll allow_all;
  const ParentDateMismatch parents_off(10, ParentDateMode::Off, true);
  const ParentDateMismatch parents_required(10, ParentDateMode::BothParents, true);
  using List = std::vector<std::reference_wrapper<const MatchConstraint>>;

  const auto rules = indexed_rules(List{gender, family, parents_off});
  ASSERT_TRUE(rules.has_value());
  EXPECT_TRUE(rules->same_gender);
  EXPECT_TRUE(rules->different_family);
  EXPECT_FALSE(rules->first_parent_dates_absent);  // the rule is off
  const ParentDateMismatch first_only(10, ParentDateMode::FirstParentOnly, false);
  const auto first_rules = indexed_rules(List{first_only});
  ASSERT_TRUE(first_rules.has_value());
  EXPECT_TRUE(first_rules->first_parent_dates_absent);
  EXPECT_FALSE(first_rules->second_parent_dates_absent);
  EXPECT_FALSE(indexed_rules(List{gender, allow_all}).has_value());
  // Dates required: subjects without them are rejected pair by pair.
  EXPECT_FALSE(indexed_rules(List{parents_required}).has_value());
  const GenderMismatch gender_off(false);
  EXPECT_FALSE(indexed_rules(List{gender_off})->same_gender);
}

// Twins of one family born on the same day, and a subject who shares the
// case's id: the family and id rules take them out of the case's list (but not
// out of another case's). A drawn control's unique key counts from the next case
// on, not for the case's own later draws.
TEST(IndexedSearch, FamilyIdAndUniqueKeyRulesOnASmallCohort) {
  testing::SubjectBuilder people;
  people.add("A", date(2010, 5, 1), date(2012, 1, 1), {{"key", "k1"}}, "F1");
  people.add("A", date(2010, 5, 2), std::nullopt, {{"key", "k9"}}, "F9");  // the case's id
  people.add("twin", date(2010, 5, 1), std::nullopt, {{"key", "k1"}}, "F1");
  people.add("c1", date(2010, 5, 3), std::nullopt, {{"key", "k2"}}, "F2");
  people.add("c2", date(2010, 5, 4), std::nullopt, {{"key", "k2"}}, "F2");
  people.add("B", date(2010, 5, 5), date(2013, 1, 1), {{"key", "k3"}}, "F3");
  people.add("c4", date(2010, 5, 12), std::nullopt, {{"key", "k2"}}, "F5");  // B's window only
  people.add("c3", date(2010, 5, 14), std::nullopt, {{"key", "k4"}}, "F4");  // B's window only
  MatchCriteria criteria;
  criteria.birth_date_window_days = 10;
  criteria.unique_key = "key";
  const SameFamily family;
  const std::vector<std::reference_wrapper<const MatchConstraint>> constraints = {family};
  const std::vector<std::uint64_t> take_three = {3};
  for (const ControlSearch search : {ControlSearch::Indexed, ControlSearch::Scan}) {
    const auto outcome = run_role_transition_matching(people.subjects(), criteria, take_three, 10,
                                                      constraints, 5, search);
    std::map<std::string, std::vector<std::string>> controls;
    for (const auto& pair : outcome.pairs) controls[pair.case_id].push_back(pair.control_id);
    for (auto& [id, list] : controls) std::sort(list.begin(), list.end());
    // A: c1 and c2 share a key yet both come; B's event is later than A's.
    // B: A's namesake and A's twin are eligible for B; c4's key is used up.
    const std::map<std::string, std::vector<std::string>> expected = {{"A", {"B", "c1", "c2"}},
                                                                      {"B", {"A", "c3", "twin"}}};
    EXPECT_EQ(controls, expected);
  }
}

}  // namespace
}  // namespace pairloom

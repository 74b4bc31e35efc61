/*
 * Checks each match constraint's allows(case, candidate, context) decision on small hand-made
 * subjects. The fixture holds the criteria, the used-control set and the used-unique-key set. A
 * test edits these first and then passes them through context(), together with a control index and
 * optional stratum lists for the case and the control. Subjects a and b differ only in id, so any
 * rejection in a test comes from the field that test changes.
 */
#include "pairloom/constraints.h"

#include <gtest/gtest.h>

#include "subject_builder.h"

namespace pairloom {
namespace {

using testing::date;

class ConstraintsTest : public ::testing::Test {
 protected:
  // Defaults to control index 1, the index the replacement test marks as used. Leaving a stratum
  // list as nullopt makes StrataMismatch read the subjects' attributes instead.
  MatchContext context(std::uint64_t control_index = 1,
                       std::optional<StratumValues> case_strata = std::nullopt,
                       std::optional<StratumValues> control_strata = std::nullopt) const {
    return {criteria, used_controls, used_unique_keys, control_index, case_strata, control_strata};
  }
  // Only id and birth date are set; gender, family id, parent dates and attributes keep their
  // defaults until a test's lambda fills them in.
  static MatchingSubject subject(std::string_view id, platform::Date birth) {
    MatchingSubject s;
    s.participant.id = id;
    s.participant.birth_date = birth;
    return s;
  }

  MatchCriteria criteria;
  UsedControls used_controls;
  UsedUniqueKeys used_unique_keys;
  // a and b share a birth date and differ in id, so SelfMatch and a zero-day DateCaliper both
  // accept the pair.
  MatchingSubject a = subject("A", date(2000, 1, 1));
  MatchingSubject b = subject("B", date(2000, 1, 1));
};

// builtin_constraints() yields exactly these five kinds in this order. The gender, parent-date and
// family rules are not in that list, so their names are checked on instances built here.
TEST_F(ConstraintsTest, BuiltinKindsInTheirFixedOrder) {
  std::vector<std::string_view> names;
  for (const MatchConstraint& kind : builtin_constraints()) names.push_back(kind.name());
  EXPECT_EQ(names, (std::vector<std::string_view>{"used_control_replacement_disabled", "self_match",
                                                  "strata_mismatch", "unique_key_reused",
                                                  "date_caliper"}));
  EXPECT_EQ(GenderMismatch(true).name(), "gender_mismatch");
  EXPECT_EQ(ParentDateMismatch(0, ParentDateMode::Off, false).name(), "parent_date_mismatch");
  EXPECT_EQ(SameFamily().name(), "same_family");
}

// Rejection needs both conditions: the control index is in used_controls and allow_replacement is
// false. Index 1 was inserted and index 2 was not, and turning replacement on lets index 1 through
// again.
TEST_F(ConstraintsTest, UsedControlOnlyWithoutReplacement) {
  const UsedControlReplacementDisabled rule;
  used_controls.insert(1);
  EXPECT_FALSE(rule.allows(a, b, context(1)));
  EXPECT_TRUE(rule.allows(a, b, context(2)));
  criteria.allow_replacement = true;
  EXPECT_TRUE(rule.allows(a, b, context(1)));
}

// Ids are compared byte for byte. An equal id rejects even with another birth date, while a
// trailing space or a different letter case counts as a different subject.
TEST_F(ConstraintsTest, SelfMatchComparesIdBytes) {
  const SelfMatch rule;
  EXPECT_TRUE(rule.allows(a, b, context()));
  EXPECT_FALSE(rule.allows(a, subject("A", date(1990, 1, 1)), context()));
  EXPECT_TRUE(rule.allows(a, subject("A ", date(2000, 1, 1)), context()));
  EXPECT_TRUE(rule.allows(a, subject("a", date(2000, 1, 1)), context()));
}

// With keys set, the lists must match entry by entry. An absent value equals only another absent
// value, and lists of different lengths (two entries against one) never match.
TEST_F(ConstraintsTest, StrataListsCompareEntryByEntry) {
  const StrataMismatch rule;
  const std::vector<StratumValue> female_101 = {"female", "101"};
  const std::vector<StratumValue> female_102 = {"female", "102"};
  const std::vector<StratumValue> female_absent = {"female", std::nullopt};
  const std::vector<StratumValue> female = {"female"};
  // No keys: everything goes, whatever the lists say.
  EXPECT_TRUE(rule.allows(a, b, context(1, female_101, female_102)));
  criteria.strata_keys = {"sex", "municipality"};
  EXPECT_TRUE(rule.allows(a, b, context(1, female_101, female_101)));
  EXPECT_FALSE(rule.allows(a, b, context(1, female_101, female_102)));
  EXPECT_FALSE(rule.allows(a, b, context(1, female_101, female_absent)));
  EXPECT_TRUE(rule.allows(a, b, context(1, female_absent, female_absent)));
  EXPECT_FALSE(rule.allows(a, b, context(1, female_101, female)));
}

// Without lists, values are looked up in the attributes by key, so attribute order does not
// matter. A key missing on both sides matches, and text is compared case-sensitively, so Female
// differs from female.
TEST_F(ConstraintsTest, StrataFromAttributesWithoutLists) {
  const StrataMismatch rule;
  criteria.strata_keys = {"sex", "municipality"};
  const std::vector<Attribute> f101 = {{"sex", "female"}, {"municipality", "101"}};
  const std::vector<Attribute> f101_reordered = {{"municipality", "101"}, {"sex", "female"}};
  const std::vector<Attribute> f = {{"sex", "female"}};
  const std::vector<Attribute> f_upper = {{"sex", "Female"}, {"municipality", "101"}};
  auto with = [](MatchingSubject s, const std::vector<Attribute>& attributes) {
    s.participant.attributes = attributes;
    return s;
  };
  EXPECT_TRUE(rule.allows(with(a, f101), with(b, f101_reordered), context()));
  EXPECT_FALSE(rule.allows(with(a, f101), with(b, f), context()));
  EXPECT_TRUE(rule.allows(with(a, f), with(b, f), context()));  // both lack municipality
  EXPECT_FALSE(rule.allows(with(a, f101), with(b, f_upper), context()));
  // One list absent: the attributes decide.
  const std::vector<StratumValue> other = {"male", "999"};
  EXPECT_TRUE(rule.allows(with(a, f101), with(b, f101), context(1, other, std::nullopt)));
}

// The candidate's key is its attribute named by criteria.unique_key, or its family id when it
// lacks that attribute. The pair is rejected when that key is already in used_unique_keys: keyed
// resolves to F1 and by_family_id to F2, both used. Replacing the set with {F3} makes keyed
// acceptable again.
TEST_F(ConstraintsTest, UniqueKeyReused) {
  const UniqueKeyReused rule;
  const std::vector<Attribute> family_f1 = {{"family", "F1"}};
  MatchingSubject keyed = b;
  keyed.participant.attributes = family_f1;
  MatchingSubject by_family_id = b;
  by_family_id.participant.family_id = "F2";
  used_unique_keys = {"F1", "F2"};
  // Without a unique key nothing is excluded.
  EXPECT_TRUE(rule.allows(a, keyed, context()));
  criteria.unique_key = "family";
  EXPECT_FALSE(rule.allows(a, keyed, context()));
  EXPECT_FALSE(rule.allows(a, by_family_id, context()));
  // Neither the attribute nor a family id: allowed however often used.
  EXPECT_TRUE(rule.allows(a, b, context()));
  used_unique_keys = {"F3"};
  EXPECT_TRUE(rule.allows(a, keyed, context()));
}

// The distance between birth day numbers must not exceed the window, inclusive and in either
// direction. 1999-12-31 is one day from 2000-01-01 across the year change, and 2000-01-03 is two
// days away. Years -200000 and 200000 are about 146 million days apart, which the largest window
// still covers.
TEST_F(ConstraintsTest, DateCaliperByDayNumbers) {
  const DateCaliper rule;
  const MatchingSubject new_year_eve = subject("C", date(1999, 12, 31));
  const MatchingSubject two_days = subject("D", date(2000, 1, 3));
  criteria.birth_date_window_days = 0;
  EXPECT_TRUE(rule.allows(a, b, context()));
  EXPECT_FALSE(rule.allows(a, new_year_eve, context()));
  criteria.birth_date_window_days = 1;
  EXPECT_TRUE(rule.allows(a, new_year_eve, context()));
  EXPECT_TRUE(rule.allows(new_year_eve, a, context()));
  EXPECT_FALSE(rule.allows(a, two_days, context()));
  criteria.birth_date_window_days = 2147483647;
  EXPECT_TRUE(
      rule.allows(subject("E", date(-200000, 1, 1)), subject("F", date(200000, 1, 1)), context()));
}

// When enabled, genders must be equal, and two absent genders count as equal while one absent
// gender rejects. When disabled, every row is allowed.
TEST_F(ConstraintsTest, GenderMismatch) {
  auto gendered = [](MatchingSubject s, std::optional<std::string_view> gender) {
    s.participant.gender = gender;
    return s;
  };
  struct Case {
    std::optional<std::string_view> case_gender, control_gender;
    bool allowed_when_enabled;
  };
  const Case cases[] = {{"F", "F", true},           {"F", "M", false},
                        {"U", "U", true},           {std::nullopt, std::nullopt, true},
                        {"F", std::nullopt, false}, {std::nullopt, "M", false}};
  for (const Case& c : cases) {
    const auto x = gendered(a, c.case_gender);
    const auto y = gendered(b, c.control_gender);
    EXPECT_EQ(GenderMismatch(true).allows(x, y, context()), c.allowed_when_enabled);
    EXPECT_TRUE(GenderMismatch(false).allows(x, y, context()));
  }
}

// The first argument is the allowed distance in days, and the third makes absent dates a
// rejection. The first parents of near and second_far are 151 days apart (1970-01-01 to
// 1970-06-01), while the second parents are about twelve years apart. So BothParents at 365
// rejects, FirstParentOnly at 365 accepts, and FirstParentOnly at 100 rejects. For first_only the
// absent second date is skipped unless absence rejects, and FirstParentOnly ignores it.
TEST_F(ConstraintsTest, ParentDateMismatch) {
  auto with_parents = [](MatchingSubject s, std::optional<platform::Date> first,
                         std::optional<platform::Date> second) {
    s.participant.first_parent_birth_date = first;
    s.participant.second_parent_birth_date = second;
    return s;
  };
  const auto none = with_parents(a, std::nullopt, std::nullopt);
  const auto none_b = with_parents(b, std::nullopt, std::nullopt);
  const auto near = with_parents(a, date(1970, 1, 1), date(1968, 1, 1));
  const auto second_far = with_parents(b, date(1970, 6, 1), date(1980, 1, 1));
  const auto first_only = with_parents(b, date(1970, 6, 1), std::nullopt);
  using Mode = ParentDateMode;
  EXPECT_TRUE(ParentDateMismatch(365, Mode::Off, true).allows(none, none_b, context()));
  EXPECT_TRUE(ParentDateMismatch(365, Mode::BothParents, false).allows(none, none_b, context()));
  EXPECT_FALSE(ParentDateMismatch(365, Mode::BothParents, true).allows(none, none_b, context()));
  EXPECT_FALSE(
      ParentDateMismatch(365, Mode::BothParents, false).allows(near, second_far, context()));
  EXPECT_TRUE(
      ParentDateMismatch(365, Mode::FirstParentOnly, false).allows(near, second_far, context()));
  EXPECT_FALSE(
      ParentDateMismatch(100, Mode::FirstParentOnly, false).allows(near, second_far, context()));
  EXPECT_TRUE(
      ParentDateMismatch(365, Mode::BothParents, false).allows(near, first_only, context()));
  EXPECT_FALSE(
      ParentDateMismatch(365, Mode::BothParents, true).allows(near, first_only, context()));
  EXPECT_TRUE(
      ParentDateMismatch(365, Mode::FirstParentOnly, true).allows(near, first_only, context()));
  // A mode value outside the three named ones checks both parents.
  EXPECT_FALSE(
      ParentDateMismatch(365, static_cast<Mode>(7), false).allows(near, second_far, context()));
}

// Rejection needs both family ids present and equal; an absent id on either side, or on both,
// never rejects.
TEST_F(ConstraintsTest, SameFamily) {
  auto in_family = [](MatchingSubject s, std::optional<std::string_view> family) {
    s.participant.family_id = family;
    return s;
  };
  const SameFamily rule;
  EXPECT_FALSE(rule.allows(in_family(a, "F1"), in_family(b, "F1"), context()));
  EXPECT_TRUE(rule.allows(in_family(a, "F1"), in_family(b, "F2"), context()));
  EXPECT_TRUE(rule.allows(in_family(a, "F1"), in_family(b, std::nullopt), context()));
  EXPECT_TRUE(rule.allows(in_family(a, std::nullopt), in_family(b, std::nullopt), context()));
}

}  // namespace
}  // namespace pairloom

/*
 * Runs case-control matching through the pairloom library. Persons with a birth date, optionally
 * only those near eligible cases, become subjects; eligible index cases also carry their first SCD
 * date as event date. The library pairs them within sex and municipality strata, with a unique
 * family key, a birth-date caliper and three constraints. The pairs then get per-case numbered
 * ids, and the matched case and control id sets feed a per-stratum QC table and a covariate
 * balance report. Subjects borrow their texts from the persons, which must stay unchanged until
 * the library run returns.
 */
#include "analytics/matching/case_control_matching.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "analytics/matching/matching_reach.h"
#include "common/parallel_positions.h"
#include "pairloom/constraints.h"
#include "pairloom/criteria.h"
#include "pairloom/role_transition.h"

namespace corvane {
namespace {

// Needs is_scd plus first_scd_date, dx_age, first_scd_year and birth_date all present; both ranges
// include their ends, e.g. min_age_dx 0 and max_dx_age 17 admit dx_age 17 but not 18.
bool is_eligible_index_case(const PersonRecord& person, const CohortWindow& window,
                            std::int32_t max_dx_age) {
  return person.is_scd && person.first_scd_date && person.dx_age &&
         window.min_age_dx <= *person.dx_age && *person.dx_age <= max_dx_age &&
         person.first_scd_year && window.exposure_start_year <= *person.first_scd_year &&
         *person.first_scd_year <= window.exposure_end_year && person.birth_date;
}

// Only the exact lowercase texts map to a letter; "Male" or an empty text gives "U".
std::string_view gender_of(const std::string& sex) {
  if (sex == "male") return "M";
  if (sex == "female") return "F";
  return "U";
}

// The library's view of the persons with a birth date. Subjects borrow every
// text from the persons and their attribute lists from `attributes`.
struct Subjects {
  // Sized once before any span into it is taken; a later resize could move the elements and leave
  // every subject's attribute span dangling.
  std::vector<pairloom::Attribute> attributes;  // three per subject, never reallocated
  std::vector<pairloom::MatchingSubject> subjects;
};

// Each subject fills its own slots, so the list is the same at any thread count.
Subjects build_subjects(const std::vector<PersonRecord>& persons,
                        std::span<const std::size_t> positions, const CohortWindow& window,
                        std::int32_t max_dx_age) {
  constexpr std::size_t kAttributes = 3;
  Subjects built;
  // Subject k owns attributes 3k to 3k+2, so threads never write the same slot.
  built.attributes.resize(positions.size() * kAttributes);  // spans below stay valid
  built.subjects.resize(positions.size());
  const auto count = static_cast<std::ptrdiff_t>(positions.size());
#pragma omp parallel for schedule(static) default(none) shared( \
    built, persons, positions, window, max_dx_age, count) if (count >= kParallelPositionsFrom)
  for (std::ptrdiff_t k = 0; k < count; ++k) {
    const auto at = static_cast<std::size_t>(k);
    const PersonRecord& person = persons[positions[at]];
    const std::size_t first = at * kAttributes;
    // These attribute names must match the strata keys and unique key set in match_persons.
    built.attributes[first] = {"sex", person.sex};
    built.attributes[first + 1] = {"municipality", person.municipality};
    built.attributes[first + 2] = {"family", person.family_id};
    pairloom::MatchingSubject& subject = built.subjects[at];
    subject.participant.id = person.person_id;
    subject.participant.family_id = person.family_id;
    subject.participant.attributes = std::span(built.attributes).subspan(first, kAttributes);
    subject.participant.birth_date = *person.birth_date;
    subject.participant.gender = gender_of(person.sex);
    // Only eligible persons get an event date; the others keep the default one.
    if (is_eligible_index_case(person, window, max_dx_age)) {
      subject.event_date = person.first_scd_date;
    }
  }
  return built;
}

// Unmatched saturates at 0 when matched exceeds total, and the rate is 0 for an empty total; e.g.
// total 4, matched 3 gives unmatched 1 and rate 0.75.
MatchingOutcomeQcRow qc_row(std::string key, std::uint64_t total, std::uint64_t matched) {
  return {std::move(key), total, matched, total > matched ? total - matched : 0,
          total == 0 ? 0.0 : static_cast<double>(matched) / static_cast<double>(total)};
}

std::vector<MatchingOutcomeQcRow> stratum_rows(
    std::span<const PersonRef> eligible, const std::unordered_set<std::string>& matched_case_ids) {
  struct Counts {
    std::uint64_t total = 0, matched = 0;
  };
  std::map<std::string, Counts> strata;  // ascending byte order of the keys
  for (const PersonRecord& person : eligible) {
    // Strata use the raw sex text, not the gender letter given to the library.
    Counts& counts = strata[fmt::format("sex={}|municipality={}", person.sex, person.municipality)];
    ++counts.total;
    if (matched_case_ids.contains(person.person_id)) ++counts.matched;
  }
  std::vector<MatchingOutcomeQcRow> rows;
  rows.reserve(strata.size() + 1);
  for (const auto& [key, counts] : strata)
    rows.push_back(qc_row(key, counts.total, counts.matched));
  // The closing "all" row counts every matched case id, not the sum of the stratum matched counts.
  rows.push_back(qc_row("all", eligible.size(), matched_case_ids.size()));
  return rows;
}

// The library run over the persons at `positions`; the subjects are dropped on return.
pairloom::MatchOutcome match_persons(const std::vector<PersonRecord>& persons,
                                     std::span<const std::size_t> positions,
                                     const CohortWindow& window, const MatchingSettings& matching,
                                     std::uint64_t seed, std::int32_t max_dx_age) {
  const Subjects subjects = build_subjects(persons, positions, window, max_dx_age);

  pairloom::MatchCriteria criteria;
  criteria.strata_keys = {"sex", "municipality"};
  criteria.unique_key = "family";
  // An empty ratio list gives ratio 1; otherwise the first entry, while the full list also goes to
  // the run below.
  criteria.match_ratio = matching.match_ratios.empty() ? 1 : matching.match_ratios.front();
  criteria.birth_date_window_days = matching.match_caliper_days;
  criteria.allow_replacement = false;

  // No subject has parent birth dates, so the parent rule allows every pair.
  const pairloom::GenderMismatch gender(true);
  const pairloom::ParentDateMismatch parents(365, pairloom::ParentDateMode::BothParents, false);
  const pairloom::SameFamily family;
  // The constraints are held by reference to the locals above, which live until the run returns.
  const std::array<std::reference_wrapper<const pairloom::MatchConstraint>, 3> constraints = {
      gender, parents, family};

  return pairloom::run_role_transition_matching(subjects.subjects, criteria, matching.match_ratios,
                                                case_age_limit_years(max_dx_age), constraints,
                                                seed);
}

}  // namespace

// Adds one in 64 bits so a max_dx_age near the int32 limit cannot overflow, then clamps to 1..255;
// e.g. 17 gives 18, -5 gives 1, 300 gives 255.
std::uint8_t case_age_limit_years(std::int32_t max_dx_age) {
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(std::int64_t{max_dx_age} + 1, 1, 255));
}

std::vector<PersonRef> select_eligible_index_cases(const std::vector<PersonRecord>& persons,
                                                   const CohortWindow& window,
                                                   std::int32_t max_dx_age) {
  std::vector<PersonRef> eligible;
  // Keeps the persons' order.
  for (const PersonRecord& person : persons) {
    if (is_eligible_index_case(person, window, max_dx_age)) eligible.push_back(person);
  }
  return eligible;
}

std::vector<std::size_t> matching_subject_positions(const std::vector<PersonRecord>& persons,
                                                    const CohortWindow& window,
                                                    std::int32_t caliper_days,
                                                    std::int32_t max_dx_age,
                                                    MatchingSubjects selection) {
  // A case draws only from persons of its stratum born within the caliper of
  // it: the others can be left out without changing the run. Kept persons keep
  // their order, so the library lists them, and draws from them, exactly as it
  // would among everyone.
  std::optional<MatchingReach> reach;
  // Without NearCases every person with a birth date is kept.
  if (selection == MatchingSubjects::NearCases) {
    reach.emplace(persons, window, max_dx_age, caliper_days);
  }
  // Positions come out ascending, matching the persons' order.
  return positions_where(std::span(persons), [&](const PersonRecord& person) {
    return person.birth_date && (!reach || reach->contains(person));
  });
}

MatchingRunOutput run_case_control_matching(const std::vector<PersonRecord>& persons,
                                            const CohortWindow& window,
                                            const MatchingSettings& matching, std::uint64_t seed,
                                            std::int32_t max_dx_age, MatchingSubjects subjects) {
  const std::vector<std::size_t> positions = matching_subject_positions(
      persons, window, matching.match_caliper_days, max_dx_age, subjects);
  return run_case_control_matching(persons, positions, window, matching, seed, max_dx_age);
}

MatchingRunOutput run_case_control_matching(const std::vector<PersonRecord>& persons,
                                            std::span<const std::size_t> subject_positions,
                                            const CohortWindow& window,
                                            const MatchingSettings& matching, std::uint64_t seed,
                                            std::int32_t max_dx_age) {
  // Not const: the pairs' id texts are moved out below.
  pairloom::MatchOutcome outcome =
      match_persons(persons, subject_positions, window, matching, seed, max_dx_age);

  MatchingRunOutput output;
  output.pairs.reserve(outcome.pairs.size());
  std::unordered_map<std::string, std::uint64_t> controls_per_case;
  for (pairloom::MatchedPair& pair : outcome.pairs) {
    // Counts each case's pairs from 1 in outcome order; e.g. a case's third pair gets id "<case
    // id>-003".
    const std::uint64_t number = ++controls_per_case[pair.case_id];
    output.matched_case_ids.insert(pair.case_id);
    output.matched_control_ids.insert(pair.control_id);
    // The case id is used for the counter, the set and this id before the push_back moves it out.
    std::string pair_id = fmt::format("{}-{:03}", pair.case_id, number);
    output.pairs.push_back(
        {std::move(pair_id), std::move(pair.case_id), std::move(pair.control_id)});
  }

  // Eligibility is checked again over all persons, not just the subject positions.
  const std::vector<PersonRef> eligible = select_eligible_index_cases(persons, window, max_dx_age);
  output.stratum_qc = stratum_rows(eligible, output.matched_case_ids);
  output.balance = build_covariate_balance_report(persons, eligible, output.matched_case_ids,
                                                  output.matched_control_ids);
  return output;
}

}  // namespace corvane

/*
 * Implements each constraint kind's allows check as a test of the case, the candidate and the
 * borrowed MatchContext that changes no state. The built-in kinds read the run's rules and its
 * sets of used controls and unique keys from the context; the parameterised kinds read only their
 * own fields and the two participants. builtin_constraints hands out function-local statics, so
 * the five built-in objects are built once, on the first call, and the returned span stays valid
 * for the rest of the program. Every date comparison goes through day numbers and a 64-bit
 * difference.
 */
#include "pairloom/constraints.h"

#include <cstdlib>

#include "pairloom/day_number.h"

namespace pairloom {
namespace {

// Day numbers at most `max_days` apart, the difference taken in 64 bits.
bool within_days(platform::Date a, platform::Date b, std::int64_t max_days) {
  // Both day numbers fit in 32 bits, so widening before subtracting keeps the difference exact:
  // between the two 32-bit limits the gap is about 4.3 billion, which would overflow a 32-bit
  // subtraction.
  return std::llabs(std::int64_t{day_number(a)} - day_number(b)) <= max_days;
}

bool parent_check(const std::optional<platform::Date>& a, const std::optional<platform::Date>& b,
                  std::int32_t max_days, bool require_dates) {
  // With both dates present, the gap decides.
  if (a && b) return within_days(*a, *b, max_days);
  // When either date is missing, the pair passes only if dates are not required, so with
  // require_dates false a subject lacking that parent's date passes this check against anyone.
  return !require_dates;
}

}  // namespace

bool UsedControlReplacementDisabled::allows(const MatchingSubject&, const MatchingSubject&,
                                            const MatchContext& context) const {
  // Replacement short-circuits the lookup; otherwise the candidate is tracked by position, not id,
  // so two subjects sharing an id are counted as used separately.
  return context.criteria.allow_replacement ||
         !context.used_controls.contains(context.control_index);
}

bool SelfMatch::allows(const MatchingSubject& case_subject, const MatchingSubject& candidate,
                       const MatchContext&) const {
  // Compares ids, not positions, so a candidate at another position with the same id text is also
  // rejected.
  return case_subject.participant.id != candidate.participant.id;
}

bool StrataMismatch::allows(const MatchingSubject& case_subject, const MatchingSubject& candidate,
                            const MatchContext& context) const {
  const auto& keys = context.criteria.strata_keys;
  if (keys.empty()) return true;
  // When the run supplies both precomputed stratum values, they replace the per-key attribute
  // searches below; otherwise each key is looked up on both subjects.
  if (context.case_strata && context.control_strata) {
    const StratumValues a = *context.case_strata, b = *context.control_strata;
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i] != b[i]) return false;  // absent equals absent only; texts byte by byte
    }
    return true;
  }
  for (const std::string& key : keys) {
    // Optional comparison: both absent counts as equal, exactly one absent rejects, and otherwise
    // the texts must be equal.
    if (find_attribute(case_subject.participant.attributes, key) !=
        find_attribute(candidate.participant.attributes, key)) {
      return false;
    }
  }
  return true;
}

bool UniqueKeyReused::allows(const MatchingSubject&, const MatchingSubject& candidate,
                             const MatchContext& context) const {
  // Without a configured unique key nothing is reserved, even though matching_unique_key could
  // fall back to the family id.
  if (!context.criteria.unique_key) return true;
  const std::optional<std::string_view> key = matching_unique_key(candidate, context.criteria);
  // A candidate with neither the attribute nor a family id has no key, so it always passes.
  return !key || !context.used_unique_keys.contains(*key);
}

bool DateCaliper::allows(const MatchingSubject& case_subject, const MatchingSubject& candidate,
                         const MatchContext& context) const {
  // A window of 0 demands the same birth day.
  return within_days(case_subject.participant.birth_date, candidate.participant.birth_date,
                     context.criteria.birth_date_window_days);
}

std::span<const std::reference_wrapper<const MatchConstraint>, 5> builtin_constraints() {
  static const UsedControlReplacementDisabled used_control;
  static const SelfMatch self_match;
  static const StrataMismatch strata;
  static const UniqueKeyReused unique_key;
  static const DateCaliper caliper;
  // The array order is the order builtin_constraints promises to every run.
  static const std::array<std::reference_wrapper<const MatchConstraint>, 5> kinds = {
      used_control, self_match, strata, unique_key, caliper};
  return kinds;
}

bool GenderMismatch::allows(const MatchingSubject& case_subject, const MatchingSubject& candidate,
                            const MatchContext&) const {
  // Optional equality: both absent are equal, exactly one absent is unequal, and otherwise the
  // texts are compared byte by byte.
  return !enabled_ || case_subject.participant.gender == candidate.participant.gender;
}

bool ParentDateMismatch::allows(const MatchingSubject& case_subject,
                                const MatchingSubject& candidate, const MatchContext&) const {
  // Off skips both parents, whatever max_days_ and require_dates_ hold.
  if (mode_ == ParentDateMode::Off) return true;
  const Participant& a = case_subject.participant;
  const Participant& b = candidate.participant;
  const bool first =
      parent_check(a.first_parent_birth_date, b.first_parent_birth_date, max_days_, require_dates_);
  if (mode_ == ParentDateMode::FirstParentOnly) return first;
  // BothParents and any other mode value reach here, so both parent checks must pass.
  return first && parent_check(a.second_parent_birth_date, b.second_parent_birth_date, max_days_,
                               require_dates_);
}

bool SameFamily::allows(const MatchingSubject& case_subject, const MatchingSubject& candidate,
                        const MatchContext&) const {
  const auto& a = case_subject.participant.family_id;
  const auto& b = candidate.participant.family_id;
  // A missing family id on either side never excludes the pair; only two present, equal ids do.
  return !a || !b || *a != *b;
}

}  // namespace pairloom

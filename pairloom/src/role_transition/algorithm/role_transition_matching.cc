#include <algorithm>
#include <limits>
#include <memory>

#include "pairloom/constraints.h"
#include "pairloom/control_index.h"
#include "pairloom/day_number.h"
#include "pairloom/role_transition.h"
#include "platform/random/seeded_generator.h"
#include "platform/random/uniform_index.h"
#include "role_transition/algorithm/indexed_controls.h"

namespace pairloom {
namespace {

// Draws `count` of the `n` entries of a list seen through `at`, each uniformly
// from those left, as a swap-remove on the list would: a drawn entry's place
// takes the list's last entry. Only the moved entries are held (in `moved`,
// reused between calls), so the list itself need never be written out.
struct MovedEntry {
  std::uint64_t place;
  std::uint64_t value;
};
template <class At>
void draw_without_replacement(platform::ChaCha12Rng& rng, std::uint64_t n, std::uint64_t count,
                              At at, std::vector<MovedEntry>& moved,
                              std::vector<std::uint64_t>& drawn) {
  moved.clear();
  const auto value_at = [&](std::uint64_t place) {
    for (const MovedEntry& entry : moved) {
      if (entry.place == place) return entry.value;
    }
    return at(place);
  };
  drawn.clear();
  for (std::uint64_t draw = 0; draw < count; ++draw, --n) {
    const std::uint64_t k = platform::uniform_index(rng, n);
    drawn.push_back(value_at(k));
    const std::uint64_t last = value_at(n - 1);
    const auto same = std::find_if(moved.begin(), moved.end(),
                                   [k](const MovedEntry& entry) { return entry.place == k; });
    if (same != moved.end()) {
      same->value = last;
    } else {
      moved.push_back({k, last});
    }
  }
}

// The state one run builds and drops: index, used sets, generator.
class RoleTransitionRun {
 public:
  RoleTransitionRun(std::span<const MatchingSubject> subjects, const MatchCriteria& criteria,
                    ConstraintList constraints, std::uint64_t seed, ControlSearch search,
                    std::span<const std::uint64_t> cases)
      : subjects_(subjects),
        criteria_(criteria),
        constraints_(constraints),
        index_(subjects, criteria.strata_keys),
        rng_(seed) {
    // The indexed search holds places in 32 bits.
    if (search != ControlSearch::Indexed ||
        subjects.size() >= std::numeric_limits<std::uint32_t>::max()) {
      return;
    }
    if (const std::optional<IndexedRules> rules = indexed_rules(constraints)) {
      indexed_ = std::make_unique<IndexedControls>(subjects, criteria, *rules, index_, cases);
      if (!indexed_->applies_every_rule()) indexed_.reset();
    }
  }

  // Draws the controls of the case at `case_position`, appending its pairs.
  void match_case(std::uint64_t case_position, std::span<const std::uint64_t> ratios,
                  std::vector<MatchedPair>& pairs) {
    const MatchingSubject& case_subject = subjects_[case_position];
    std::uint64_t n = 0;
    IndexedControls::Eligible indexed_list;
    if (indexed_) {
      indexed_list = indexed_->eligible_for(case_position);
      n = indexed_list.size();
    } else {
      collect_eligible(case_position);
      n = eligible_.size();
    }
    if (n == 0) return;
    const auto ratio = std::find_if(ratios.begin(), ratios.end(), [n](auto r) { return r <= n; });
    if (ratio == ratios.end()) return;
    // Every draw of the case comes from the list as it was when the case began;
    // what the draws use up counts from the next case on.
    const auto at = [&](std::uint64_t k) { return indexed_ ? indexed_list.at(k) : eligible_[k]; };
    draw_without_replacement(rng_, n, *ratio, at, moved_, drawn_);
    for (const std::uint64_t control_position : drawn_) {
      const MatchingSubject& control = subjects_[control_position];
      pairs.push_back(
          {std::string(case_subject.participant.id), std::string(control.participant.id)});
      if (!criteria_.allow_replacement) {
        used_controls_.insert(control_position);
        if (indexed_) indexed_->retire(control_position);
      }
      if (const auto key = matching_unique_key(control, criteria_)) {
        const bool first_use = used_unique_keys_.insert(*key).second;
        if (indexed_ && first_use && criteria_.unique_key) indexed_->retire_unique_key(*key);
      }
    }
  }

 private:
  // The subject's stratum values; absent when the run has no strata keys.
  std::optional<StratumValues> strata_of(std::uint64_t position) const {
    if (criteria_.strata_keys.empty()) return std::nullopt;
    return index_.stratum_values(position);
  }

  // Fills `eligible_` with the candidates of the case's window that pass the
  // event-date rule and every constraint, in list order.
  void collect_eligible(std::uint64_t case_position) {
    const MatchingSubject& case_subject = subjects_[case_position];
    const std::optional<StratumValues> case_strata = strata_of(case_position);
    // The case's own stratum list (the one list without strata keys).
    const std::span<const IndexEntry> window = window_entries(
        index_.list_of(case_position), day_number(case_subject.participant.birth_date),
        criteria_.birth_date_window_days);
    eligible_.clear();  // keeps its capacity: no allocation per candidate
    for (const IndexEntry& entry : window) {
      const MatchingSubject& candidate = subjects_[entry.position];
      // "additional_filter": a subject whose event came on or before the case's is no control.
      if (candidate.event_date && *candidate.event_date <= *case_subject.event_date) continue;
      const MatchContext context{criteria_,      used_controls_, used_unique_keys_,
                                 entry.position, case_strata,    strata_of(entry.position)};
      if (passes(builtin_constraints(), case_subject, candidate, context) &&
          passes(constraints_, case_subject, candidate, context)) {
        eligible_.push_back(entry.position);
      }
    }
  }

  // True when every constraint allows; stops at the first that does not.
  static bool passes(ConstraintList constraints, const MatchingSubject& case_subject,
                     const MatchingSubject& candidate, const MatchContext& context) {
    for (const MatchConstraint& constraint : constraints) {
      if (!constraint.allows(case_subject, candidate, context)) return false;
    }
    return true;
  }

  std::span<const MatchingSubject> subjects_;
  const MatchCriteria& criteria_;
  ConstraintList constraints_;
  ControlIndex index_;
  platform::ChaCha12Rng rng_;
  UsedControls used_controls_;
  UsedUniqueKeys used_unique_keys_;
  std::vector<std::uint64_t> eligible_;       // the plain search's list of the current case
  std::unique_ptr<IndexedControls> indexed_;  // none for the plain search
  std::vector<MovedEntry> moved_;
  std::vector<std::uint64_t> drawn_;
};

}  // namespace

std::vector<std::uint64_t> distinct_descending(std::vector<std::uint64_t> ratios) {
  std::sort(ratios.begin(), ratios.end(), std::greater<>());
  ratios.erase(std::unique(ratios.begin(), ratios.end()), ratios.end());
  return ratios;
}

std::vector<std::uint64_t> ratios_to_try(std::span<const std::uint64_t> ratios,
                                         std::uint64_t match_ratio) {
  std::vector<std::uint64_t> list(ratios.begin(), ratios.end());
  if (list.empty()) list.push_back(match_ratio);
  std::erase(list, 0U);
  return distinct_descending(std::move(list));
}

std::vector<std::uint64_t> case_order(std::span<const MatchingSubject> subjects,
                                      std::uint8_t max_case_age_years) {
  std::vector<std::uint64_t> cases;
  for (std::uint64_t position = 0; position < subjects.size(); ++position) {
    const MatchingSubject& subject = subjects[position];
    if (!subject.event_date) continue;
    const auto limit =
        add_months(subject.participant.birth_date, std::int64_t{12} * max_case_age_years);
    if (limit && *subject.event_date < *limit) cases.push_back(position);
  }
  std::stable_sort(cases.begin(), cases.end(), [&](std::uint64_t a, std::uint64_t b) {
    const MatchingSubject& x = subjects[a];
    const MatchingSubject& y = subjects[b];
    if (*x.event_date != *y.event_date) return *x.event_date < *y.event_date;
    return x.participant.id < y.participant.id;
  });
  return cases;
}

MatchOutcome run_role_transition_matching(std::span<const MatchingSubject> subjects,
                                          const MatchCriteria& criteria,
                                          std::span<const std::uint64_t> ratios,
                                          std::uint8_t max_case_age_years,
                                          ConstraintList constraints, std::uint64_t seed,
                                          ControlSearch search) {
  MatchOutcome outcome;
  if (!criteria.validate()) return outcome;
  const std::vector<std::uint64_t> ratio_list = ratios_to_try(ratios, criteria.match_ratio);
  const std::vector<std::uint64_t> cases = case_order(subjects, max_case_age_years);
  RoleTransitionRun run(subjects, criteria, constraints, seed, search, cases);
  for (const std::uint64_t case_position : cases) {
    run.match_case(case_position, ratio_list, outcome.pairs);
  }
  return outcome;
}

}  // namespace pairloom

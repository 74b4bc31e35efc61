#pragma once
// Role-transition matching: every subject whose index event falls within the
// age limit becomes a case at its event date; its controls are drawn from the
// subjects of its stratum born within the window who have had no event by then.
// A subject with a later event can thus serve as a control before it becomes a case.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "pairloom/constraint.h"
#include "pairloom/criteria.h"
#include "pairloom/subject.h"

namespace pairloom {

struct MatchedPair {
  std::string case_id;
  std::string control_id;
};

struct MatchOutcome {
  std::vector<MatchedPair> pairs;  // cases in case order, each case's controls in draw order
};

using ConstraintList = std::span<const std::reference_wrapper<const MatchConstraint>>;

// How a run finds each case's eligible controls; both give the same outcome.
// `Indexed` keeps the candidates in counted lists, so a case costs about the
// log of its window rather than the window; it falls back to `Scan` when a
// caller constraint is of a kind it cannot apply. `Scan` checks every
// candidate of the window against every constraint.
enum class ControlSearch : std::uint8_t { Indexed, Scan };

// Matches every case to controls drawn from a ChaCha12 generator seeded with
// `seed`; `constraints` run after the five built-in ones. Never fails: criteria
// that do not validate give an outcome without pairs.
MatchOutcome run_role_transition_matching(std::span<const MatchingSubject> subjects,
                                          const MatchCriteria& criteria,
                                          std::span<const std::uint64_t> ratios,
                                          std::uint8_t max_case_age_years,
                                          ConstraintList constraints, std::uint64_t seed,
                                          ControlSearch search = ControlSearch::Indexed);

// Each distinct ratio once, largest first.
std::vector<std::uint64_t> distinct_descending(std::vector<std::uint64_t> ratios);

// The ratios a run tries: `ratios`, or `match_ratio` alone when empty; zeros
// removed, then `distinct_descending`.
std::vector<std::uint64_t> ratios_to_try(std::span<const std::uint64_t> ratios,
                                         std::uint64_t match_ratio);

// Positions of the cases, in case order: subjects whose event date lies before
// their birth date plus 12 x `max_case_age_years` months, sorted by event date
// and then id (stable).
std::vector<std::uint64_t> case_order(std::span<const MatchingSubject> subjects,
                                      std::uint8_t max_case_age_years);

}  // namespace pairloom

#include "analytics/modeling/matching_rerun_counts.h"

#include "analytics/matching/case_control_matching.h"

namespace corvane {

std::vector<MatchingRunCounts> matching_run_counts(const std::vector<PersonRecord>& persons,
                                                   const CohortWindow& window,
                                                   std::span<const MatchingSettings> runs,
                                                   std::uint64_t seed, std::int32_t max_dx_age,
                                                   std::optional<std::int32_t> reach_days) {
  std::vector<MatchingRunCounts> counts;
  counts.reserve(runs.size());
  // One run after another: side by side they held several runs' matching
  // tables at once (about 0.35 GB more at 3 M persons) to save a fraction of
  // a second.
  for (const MatchingSettings& matching : runs) {
    // The persons within reach for the run's own caliper are all of them.
    const MatchingSubjects subjects = reach_days == matching.match_caliper_days
                                          ? MatchingSubjects::Everyone
                                          : MatchingSubjects::NearCases;
    const MatchingRunOutput run =
        run_case_control_matching(persons, window, matching, seed, max_dx_age, subjects);
    counts.push_back({run.pairs.size(), run.matched_case_ids.size()});
  }
  return counts;
}

}  // namespace corvane

#pragma once
// Matching runs with other settings, of which only the sizes are kept.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "config/cohort_window.h"
#include "config/matching_settings.h"
#include "data_sources/person_record.h"

namespace corvane {

struct MatchingRunCounts {
  std::uint64_t pairs = 0;          // matched pair rows
  std::uint64_t matched_cases = 0;  // distinct matched case ids
};

// One complete matching run per matching setting, each over the index cases of
// `window` up to `max_dx_age`, one after another; the counts come back in the
// order of `runs`. Each run seeds its own generator with `seed`. Never fails:
// unusable settings give zero counts. With `reach_days`, `persons` are those
// persons_in_matching_reach keeps for `max_dx_age` and that window, so a run
// with that caliper hands them all to the library without testing them again.
std::vector<MatchingRunCounts> matching_run_counts(
    const std::vector<PersonRecord>& persons, const CohortWindow& window,
    std::span<const MatchingSettings> runs, std::uint64_t seed, std::int32_t max_dx_age,
    std::optional<std::int32_t> reach_days = std::nullopt);

}  // namespace corvane

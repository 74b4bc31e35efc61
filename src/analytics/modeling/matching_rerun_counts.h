#pragma once
// Matching runs with other settings, of which only the sizes are kept.

#include <cstdint>
#include <span>
#include <vector>

#include "config/run_config.h"
#include "data_sources/person_record.h"

namespace corvane {

struct MatchingRunCounts {
  std::uint64_t pairs = 0;          // matched pair rows
  std::uint64_t matched_cases = 0;  // distinct matched case ids
};

// One complete matching run per configuration, each with `max_dx_age` as the
// largest diagnosis age of an index case, one after another; the counts come
// back in the order of `configs`. Each run seeds its own generator from its
// configuration. Never fails: unusable settings give zero counts.
std::vector<MatchingRunCounts> matching_run_counts(const std::vector<PersonRecord>& persons,
                                                   std::span<const RunConfig> configs,
                                                   std::int32_t max_dx_age);

}  // namespace corvane

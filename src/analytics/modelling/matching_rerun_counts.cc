#include "analytics/modelling/matching_rerun_counts.h"

#include <cstddef>

#include "analytics/matching/case_control_matching.h"

namespace corvane {

std::vector<MatchingRunCounts> matching_run_counts(const std::vector<PersonRecord>& persons,
                                                   std::span<const RunConfig> configs,
                                                   std::int32_t max_dx_age) {
  std::vector<MatchingRunCounts> counts(configs.size());
  // Each run writes only its own slot and the persons are only read, so the
  // counts are the same at any thread count; one run per thread at a time.
  const auto runs = static_cast<std::ptrdiff_t>(configs.size());
#pragma omp parallel for schedule(static, 1) default(none) \
    shared(counts, persons, configs, max_dx_age, runs)
  for (std::ptrdiff_t i = 0; i < runs; ++i) {
    const auto slot = static_cast<std::size_t>(i);
    const MatchingRunOutput run = run_case_control_matching(persons, configs[slot], max_dx_age);
    counts[slot] = {run.pairs.size(), run.matched_case_ids.size()};
  }
  return counts;
}

}  // namespace corvane

#include "analytics/modelling/matching_rerun_counts.h"

#include <thread>

#include "analytics/matching/case_control_matching.h"

namespace corvane {

std::vector<MatchingRunCounts> matching_run_counts(const std::vector<PersonRecord>& persons,
                                                   std::span<const RunConfig> configs,
                                                   std::int32_t max_dx_age) {
  std::vector<MatchingRunCounts> counts(configs.size());
  const auto count_one = [&](std::size_t i) {
    const MatchingRunOutput run = run_case_control_matching(persons, configs[i], max_dx_age);
    counts[i] = {run.pairs.size(), run.matched_case_ids.size()};
  };
  {
    // Each thread writes only its own slot; the persons are only read.
    std::vector<std::jthread> threads;
    threads.reserve(configs.size());
    for (std::size_t i = 0; i < configs.size(); ++i) threads.emplace_back(count_one, i);
  }
  return counts;
}

}  // namespace corvane

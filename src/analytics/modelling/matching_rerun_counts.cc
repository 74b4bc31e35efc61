#include "analytics/modelling/matching_rerun_counts.h"

#include <system_error>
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
  if (configs.empty()) return counts;
  {
    // Each run writes only its own slot; the persons are only read. The last
    // run goes on this thread, the others on threads of their own, joined
    // when `threads` goes out of scope.
    std::vector<std::jthread> threads;
    threads.reserve(configs.size() - 1);
    for (std::size_t i = 0; i + 1 < configs.size(); ++i) {
      try {
        threads.emplace_back(count_one, i);
      } catch (const std::system_error&) {
        count_one(i);  // no thread to be had: the same run here
      }
    }
    count_one(configs.size() - 1);
  }
  return counts;
}

}  // namespace corvane

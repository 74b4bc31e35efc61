#pragma once
// The cost models: bootstrap draws, their seed, discounting and who enters the
// cumulative outcomes.

#include <cstdint>
#include <vector>

namespace corvane {

struct ModelSettings {
  std::uint64_t bootstrap_iter = 200;
  // Also seeds every matching run's control draws (stage 6 and the re-runs of
  // stage 9), so one number reproduces the whole run.
  std::uint64_t bootstrap_seed = 42;
  std::vector<double> discount_rates = {0.0, 0.03, 0.05};  // annual
  std::int32_t cumulative_entry_end_year = 2014;  // last index year of the cumulative outcomes

  bool operator==(const ModelSettings&) const = default;
};

}  // namespace corvane

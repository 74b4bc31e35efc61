#pragma once
// How cases are matched to controls. The generator's seed is
// `ModelSettings::bootstrap_seed`.

#include <cstdint>
#include <vector>

namespace corvane {

struct MatchingSettings {
  std::int32_t match_caliper_days = 31;  // birth-date window, in days
  // Controls per case to try: distinct values, largest first.
  std::vector<std::uint64_t> match_ratios = {4, 3, 2};

  bool operator==(const MatchingSettings&) const = default;
};

}  // namespace corvane

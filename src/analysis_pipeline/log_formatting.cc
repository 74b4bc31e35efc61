/*
 * Writes a duration as the short text of the stage log lines, picking the unit from its whole
 * seconds.
 */
#include "analysis_pipeline/log_formatting.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

namespace corvane {

std::string format_duration(std::chrono::nanoseconds duration) {
  // A negative count reads as 0ms, and 61.5 s gives 61 seconds and "1m01s", with the half second
  // dropped.
  const std::int64_t total = std::max<std::int64_t>(duration.count(), 0);
  const std::int64_t seconds = total / 1'000'000'000;
  const std::int64_t nanos = total % 1'000'000'000;
  if (seconds >= 60) return fmt::format("{}m{:02}s", seconds / 60, seconds % 60);
  if (seconds >= 1) {
    return fmt::format("{:.2f}s", static_cast<double>(seconds) + static_cast<double>(nanos) / 1e9);
  }
  return fmt::format("{}ms", nanos / 1'000'000);
}

}  // namespace corvane

#include "analysis_pipeline/log_formatting.h"

#include <fmt/format.h>

namespace corvane {

std::string format_duration(std::chrono::nanoseconds duration) {
  const std::int64_t total = std::max<std::int64_t>(duration.count(), 0);
  const std::int64_t seconds = total / 1'000'000'000;
  const std::int64_t nanos = total % 1'000'000'000;
  if (seconds >= 60) return fmt::format("{}m{:02}s", seconds / 60, seconds % 60);
  if (seconds >= 1) {
    return fmt::format("{:.2f}s", static_cast<double>(seconds) + static_cast<double>(nanos) / 1e9);
  }
  return fmt::format("{}ms", nanos / 1'000'000);
}

std::string format_count_with_thousands_separators(std::uint64_t count) {
  const std::string digits = fmt::format("{}", count);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t k = 0; k < digits.size(); ++k) {
    if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
    out += digits[k];
  }
  return out;
}

}  // namespace corvane

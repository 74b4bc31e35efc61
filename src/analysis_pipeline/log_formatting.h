#pragma once
// Texts of durations and counts in the log lines of every stage.

#include <chrono>
#include <cstdint>
#include <string>

namespace corvane {

// "{}ms" below one whole second, "{:.2f}s" below 60 whole seconds, else "{}m{:02}s".
// The unit is chosen by the whole seconds alone, so 59.996 s reads "60.00s".
std::string format_duration(std::chrono::nanoseconds duration);

// The count with "," between groups of three digits: 1234567 gives "1,234,567".
std::string format_count_with_thousands_separators(std::uint64_t count);

}  // namespace corvane

#pragma once
// Texts of durations in the log lines of the stages.

#include <chrono>
#include <string>

namespace corvane {

// "{}ms" below one whole second, "{:.2f}s" below 60 whole seconds, else "{}m{:02}s".
// The unit is chosen by the whole seconds alone, so 59.996 s reads "60.00s".
std::string format_duration(std::chrono::nanoseconds duration);

}  // namespace corvane

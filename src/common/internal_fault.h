#pragma once
// Broken internal invariants: the process ends with status 101 after a
// diagnostic on standard error. Ordinary failures are PipelineError values.

#include <string_view>

namespace corvane {

inline constexpr int kInternalFaultExitStatus = 101;

// Writes "corvane: internal error: {message}" to standard error and ends the
// process with status 101 without unwinding.
[[noreturn]] void internal_fault(std::string_view message);

// Routes std::terminate (an exception escaping a noexcept function, a thrown
// exception nothing catches) to internal_fault.
void install_internal_fault_handler();

}  // namespace corvane

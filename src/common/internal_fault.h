#pragma once
// Broken internal invariants: the process ends with status 101 after a
// diagnostic on standard error. Ordinary failures are PipelineError values.

#include <string_view>

namespace corvane {

inline constexpr int kInternalFaultExitStatus = 101;

// Writes "corvane: internal error: {message}" to standard error and ends the
// process with status 101 without unwinding.
[[noreturn]] void internal_fault(std::string_view message);

// Memory ran out: writes "corvane: out of memory in stage {stage}" (or without
// the stage outside every stage) to standard error and ends the process with
// status 101. It allocates nothing.
[[noreturn]] void out_of_memory_fault();

// Ends the process for the exception being handled: out_of_memory_fault for
// std::bad_alloc, internal_fault with the exception's text otherwise. Call it
// only inside a catch block.
[[noreturn]] void fault_for_current_exception();

// The stage wrapper notes the stage that is running ("5/14 (load and prepare
// components)"), so that running out of memory, which ends the process from
// wherever the allocation failed, can say where it happened. An empty text:
// no stage is running. Texts beyond 127 bytes are cut.
void note_running_stage(std::string_view stage);

// Routes std::terminate (an exception escaping a noexcept function, a thrown
// exception nothing catches) to internal_fault.
void install_internal_fault_handler();

}  // namespace corvane

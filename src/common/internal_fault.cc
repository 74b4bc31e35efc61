/*
 * Reports fatal conditions on standard error and ends the process at once with
 * kInternalFaultExitStatus, running no destructors or exit handlers.
 * install_internal_fault_handler sends std::terminate here, where a pending exception is rethrown
 * so that bad_alloc gets the out-of-memory line. note_running_stage keeps the current stage's name
 * in static storage for that line.
 */
#include "common/internal_fault.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "common/console.h"

namespace corvane {
namespace {

// The running stage, kept in fixed storage so that reporting it needs no memory.
// Stages run one at a time on the main thread; a worker thread only reads it.
constexpr std::size_t kStageTextCapacity = 128;
char running_stage[kStageTextCapacity];
// Zero means no stage noted; the length is cleared before the bytes change and stored after them,
// with release ordering.
std::atomic<std::size_t> running_stage_length{0};

[[noreturn]] void on_terminate() {
  if (std::current_exception()) fault_for_current_exception();
  internal_fault("terminate called");
}

}  // namespace

void internal_fault(std::string_view message) {
  std::string line = "corvane: internal error: ";
  line += message;
  line += '\n';
  write_stderr(line);
  std::_Exit(kInternalFaultExitStatus);
}

void out_of_memory_fault() {
  // Built in a fixed stack buffer, since allocating a string after memory ran out could fail
  // again.
  char line[kStageTextCapacity + 64] = "corvane: out of memory";
  std::size_t length = std::strlen(line);
  const std::size_t stage = running_stage_length.load(std::memory_order_acquire);
  if (stage > 0) {
    constexpr std::string_view kIn = " in stage ";
    std::memcpy(line + length, kIn.data(), kIn.size());
    length += kIn.size();
    std::memcpy(line + length, running_stage, stage);
    length += stage;
  }
  line[length++] = '\n';
  write_stderr(std::string_view(line, length));
  std::_Exit(kInternalFaultExitStatus);
}

void fault_for_current_exception() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    out_of_memory_fault();
  } catch (const std::exception& error) {
    internal_fault(std::string("uncaught exception: ") + error.what());
  } catch (...) {
    internal_fault("uncaught exception of unknown type");
  }
}

void note_running_stage(std::string_view stage) {
  running_stage_length.store(0, std::memory_order_release);
  const std::size_t length =
      stage.size() < kStageTextCapacity ? stage.size() : kStageTextCapacity - 1;
  if (length > 0) std::memcpy(running_stage, stage.data(), length);
  running_stage_length.store(length, std::memory_order_release);
}

void install_internal_fault_handler() { std::set_terminate(on_terminate); }

}  // namespace corvane

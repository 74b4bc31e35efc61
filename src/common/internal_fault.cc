#include "common/internal_fault.h"

#include <cstdlib>
#include <exception>
#include <string>

#include "common/console.h"

namespace corvane {
namespace {

[[noreturn]] void on_terminate() {
  std::string message = "terminate called";
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      message = std::string("uncaught exception: ") + error.what();
    } catch (...) {
      message = "uncaught exception of unknown type";
    }
  }
  internal_fault(message);
}

}  // namespace

void internal_fault(std::string_view message) {
  std::string line = "corvane: internal error: ";
  line += message;
  line += '\n';
  write_stderr(line);
  std::_Exit(kInternalFaultExitStatus);
}

void install_internal_fault_handler() { std::set_terminate(on_terminate); }

}  // namespace corvane

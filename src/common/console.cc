/*
 * Both writers share one loop that keeps writing the rest of the text after partial or interrupted
 * writes.
 */
#include "common/console.h"

#include <unistd.h>

#include <cerrno>

namespace corvane {
namespace {

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      // Any other failure stops here, leaving the write's errno for the caller.
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

bool write_stdout(std::string_view text) { return write_all(STDOUT_FILENO, text); }
bool write_stderr(std::string_view text) { return write_all(STDERR_FILENO, text); }

}  // namespace corvane

#pragma once
// Unbuffered writes to standard output and standard error. Log lines, the help
// text and the final lines all go through here, so they appear in program order.

#include <string_view>

namespace corvane {

// Writes all of `text` in as few system calls as possible; false on a write
// error (errno tells which).
bool write_stdout(std::string_view text);
bool write_stderr(std::string_view text);

}  // namespace corvane

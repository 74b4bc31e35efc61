#pragma once
// A path as the program shows it in log lines, error texts and the final line.

#include <filesystem>
#include <string>

namespace corvane {

// The path's bytes as UTF-8 text; bytes that form no character become U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The path as a line on standard output shows it: path_text escaped as the
// error on standard error escapes it (debug_escaped), so that no byte of a name
// drives the terminal or starts a line of its own.
std::string shown_path(const std::filesystem::path& path);

}  // namespace corvane

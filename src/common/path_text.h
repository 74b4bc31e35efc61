#pragma once
// A path as the program shows it in log lines, error texts and the final line.

#include <filesystem>
#include <string>

namespace corvane {

// The path's bytes as UTF-8 text; bytes that form no character become U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace corvane

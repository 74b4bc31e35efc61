#pragma once
// Whole files as bytes, and the committed test files changed in one place.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane::testing {

// The bytes of a file; empty when it cannot be read.
inline std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A committed test file: CORVANE_SOURCE_DIR/`folder`/`name`.
inline std::filesystem::path source_file(std::string_view folder, std::string_view name) {
  return std::filesystem::path(CORVANE_SOURCE_DIR) / folder / name;
}

// Overwrites the first `count` bytes of `text`, which must occur exactly once in
// `bytes`, with 0xFF: a text cell made invalid UTF-8, so the file still opens but
// the batch holding it cannot be read.
inline void damage_text(std::string& bytes, std::string_view text, std::size_t count) {
  const std::size_t at = bytes.find(text);
  if (at == std::string::npos || bytes.find(text, at + 1) != std::string::npos) {
    throw std::runtime_error("the text to damage is not in the file exactly once: " +
                             std::string(text));
  }
  bytes.replace(at, count, count, '\xFF');
}

}  // namespace corvane::testing

#pragma once
// Input files of the stage tests: the committed Arrow files of
// tests/analytics/data (written by tools/arrow-fixtures/write-analytics-fixtures.js),
// copied into a test's input folder under the names the stages look for, whole,
// truncated or with one text made invalid UTF-8.

#include <filesystem>
#include <string>
#include <string_view>

#include "support/file_bytes.h"

namespace corvane::testing {

inline std::filesystem::path stage_fixture(std::string_view name) {
  return source_file("tests/analytics/data", name);
}

// Copies fixture `name` to `target`.
inline void copy_fixture(std::string_view name, const std::filesystem::path& target) {
  write_bytes(target, file_bytes(stage_fixture(name)));
}

// The first half of fixture `name`: its footer is gone, so it cannot be opened.
inline void copy_truncated_fixture(std::string_view name, const std::filesystem::path& target) {
  const std::string bytes = file_bytes(stage_fixture(name));
  write_bytes(target, std::string_view(bytes).substr(0, bytes.size() / 2));
}

// Fixture `name` with the first byte of `text` (which must occur exactly once)
// replaced by 0xFF: the file opens, and the batch holding the text cannot be read.
inline void copy_damaged_fixture(std::string_view name, std::string_view text,
                                 const std::filesystem::path& target) {
  std::string bytes = file_bytes(stage_fixture(name));
  damage_text(bytes, text, 1);
  write_bytes(target, bytes);
}

}  // namespace corvane::testing

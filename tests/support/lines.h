/*
 * Splits captured console text into lines. It can also drop the INFO summary line each pipeline
 * stage prints, so tests of the driver compare only the driver's own lines.
 */
#pragma once
// Console output split into lines, without their line feeds.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::testing {

// Each '\n' ends a line, and a last line without a feed is kept. For example, "a\n\nb" gives "a",
// "", "b"; "a\n" gives only "a"; empty text gives no lines.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    // With no feed left, end is npos, so substr took the rest and start jumps to the end to stop
    // the loop.
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// The lines without the stages' own summary lines, for tests of the driver's lines.
inline std::vector<std::string> without_stage_summaries(std::vector<std::string> lines) {
  constexpr std::string_view kSummaries[] = {"loaded core cohort inputs:",
                                             "built person dimension:",
                                             "prepared component matrix:",
                                             "matching and panels prepared:",
                                             "built descriptive aggregates:",
                                             "built model/protocol outputs:",
                                             "wrote lmdb atc outputs:",
                                             "disclosure report written:",
                                             "wrote standardized download bundles:"};
  // Only lines containing "INFO " whose message starts with one of the prefixes are removed; lines
  // of other levels, and lines without "INFO ", are kept.
  std::erase_if(lines, [&](const std::string& line) {
    const std::size_t message = line.find("INFO ");
    if (message == std::string::npos) return false;
    // The 5 skips "INFO ", so the prefix is matched from the start of the message.
    const std::string_view text = std::string_view(line).substr(message + 5);
    return std::any_of(std::begin(kSummaries), std::end(kSummaries),
                       [&](std::string_view prefix) { return text.starts_with(prefix); });
  });
  return lines;
}

}  // namespace corvane::testing

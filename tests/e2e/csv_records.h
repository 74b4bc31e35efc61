#pragma once
// A CSV text kept as its records, each with its line break, so that an
// end-to-end test can change one record and knows where every record starts.

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::testing {

struct CsvRecords {
  std::vector<std::string> records;  // the header first

  // A text without quotes, split after each LF.
  static CsvRecords of(const std::string& text) {
    if (text.find('"') != std::string::npos) throw std::logic_error("the text holds a quote");
    CsvRecords csv;
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
      csv.records.push_back(text.substr(start, end - start));
      start = end;
    }
    return csv;
  }

  std::string text() const {
    std::string joined;
    for (const std::string& record : records) joined += record;
    return joined;
  }

  std::uint64_t byte_of(std::size_t record) const {
    std::uint64_t byte = 0;
    for (std::size_t i = 0; i < record; ++i) byte += records[i].size();
    return byte;
  }

  // A line begins after each LF, CR LF and lone CR, inside quotes as well.
  std::uint64_t line_of(std::size_t record) const {
    std::uint64_t line = 1;
    for (std::size_t i = 0; i < record; ++i) {
      const std::string& text = records[i];
      for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\n' || (text[at] == '\r' && text[at + 1] != '\n')) ++line;
      }
    }
    return line;
  }
};

}  // namespace corvane::testing

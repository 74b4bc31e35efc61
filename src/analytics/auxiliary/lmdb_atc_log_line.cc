#include "analytics/auxiliary/lmdb_atc_log_line.h"

#include <fmt/format.h>

namespace corvane {
namespace {

// "," before every group of three digits counted from the right.
std::string with_thousands_separators(std::uint64_t count) {
  const std::string digits = fmt::format("{}", count);
  std::string text;
  text.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

}  // namespace

std::string lmdb_atc_log_line(std::uint64_t lmdb_atc_rows, std::uint64_t atc_summary_rows,
                              std::uint64_t atc_top_rows) {
  return fmt::format("wrote lmdb atc outputs: lmdb_atc_rows={} atc_summary_rows={} atc_top_rows={}",
                     with_thousands_separators(lmdb_atc_rows),
                     with_thousands_separators(atc_summary_rows),
                     with_thousands_separators(atc_top_rows));
}

}  // namespace corvane

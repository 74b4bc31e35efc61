/*
 * Formats the auxiliary stage's INFO line from three row counts, each through
 * format_count_with_thousands_separators, so that 20000 reads 20,000.
 */
#include "analytics/auxiliary/lmdb_atc_log_line.h"

#include <fmt/format.h>

#include "common/number_text.h"

namespace corvane {
std::string lmdb_atc_log_line(std::uint64_t lmdb_atc_rows, std::uint64_t atc_summary_rows,
                              std::uint64_t atc_top_rows) {
  return fmt::format("wrote lmdb atc outputs: lmdb_atc_rows={} atc_summary_rows={} atc_top_rows={}",
                     format_count_with_thousands_separators(lmdb_atc_rows),
                     format_count_with_thousands_separators(atc_summary_rows),
                     format_count_with_thousands_separators(atc_top_rows));
}

}  // namespace corvane

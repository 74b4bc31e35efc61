#pragma once
// The INFO line of the auxiliary stage, logged after both LMDB ATC tables were
// written: "wrote lmdb atc outputs: lmdb_atc_rows=1,234,567 atc_summary_rows=42
// atc_top_rows=24", counts with thousands separators.

#include <cstdint>
#include <string>

namespace corvane {

// `lmdb_atc_rows`: rows read from the input, before any filtering.
std::string lmdb_atc_log_line(std::uint64_t lmdb_atc_rows, std::uint64_t atc_summary_rows,
                              std::uint64_t atc_top_rows);

}  // namespace corvane

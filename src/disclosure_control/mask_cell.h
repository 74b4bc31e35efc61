#pragma once
// The small-count rule for one cell of a count-like column.

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// True when the cell, trimmed of white space for the test only, reads as a
// decimal number v (optional sign, digits with an optional "." and fraction, an
// optional exponent; "inf", "infinity" and "nan" in any case) with
// 0 < v < min_cell. Empty cells, "NA", "1,000" and other words never mask.
bool cell_needs_masking(std::string_view cell, std::uint64_t min_cell);

// What a masked cell shows: "<5" for the minimum 5.
std::string masked_cell_text(std::uint64_t min_cell);

}  // namespace corvane

#pragma once
// The text of a floating number in a CSV table: the shortest digits that read back
// as the same double, positional between 1e-5 and 1e16 (whole numbers keep ".0"),
// exponent form outside; "NaN", "inf", "-inf", "0.0", "-0.0" for the special values.
// Examples: 1 -> "1.0", 0.1 + 0.2 -> "0.30000000000000004", 1e16 -> "1e16",
// 2.5e-7 -> "2.5e-7", 5e-324 -> "5e-324".

#include <cstddef>
#include <string>

namespace corvane {

// The longest table float text: "-2.2250738585072014e-308" or "-0.000012345678901234567".
inline constexpr std::size_t kTableFloatTextMax = 24;

// Writes the text of `value` at `out`, which must hold kTableFloatTextMax bytes,
// and returns the end of what was written. Allocates nothing.
char* format_table_float(double value, char* out);

// The same text as a string, for tests and one-off uses.
std::string table_float_text(double value);

}  // namespace corvane

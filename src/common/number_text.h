#pragma once
// Number texts shared by the log lines, summaries and formula texts of every folder.

#include <cstdint>
#include <string>

namespace corvane {

// The count with "," between groups of three digits: 1234567 gives "1,234,567".
std::string format_count_with_thousands_separators(std::uint64_t count);

// The plain text of a floating number in log lines, summaries and formula texts:
// the fewest significant digits that read back as the same double, in positional
// notation and never with an exponent, without a decimal point when the value is
// whole. Examples: 22000 -> "22000", 0.5 -> "0.5", 1e-7 -> "0.0000001",
// 1e23 -> "100000000000000000000000"; "NaN", "inf", "-inf"; -0.0 -> "-0".
//
// The CSV tables write numbers differently (22000 -> "22000.0", exponents outside
// [1e-5, 1e16)): see tables/float_text.h.
std::string plain_number_text(double value);

// A floating number with a fixed count of decimals, as the summary writes its
// figures: the decimal text nearest the number's exact binary value, an exact tie
// going to the even last digit (0.03125 with 4 decimals is "0.0312", 0.125 with 2
// is "0.12"); "NaN", "inf" and "-inf" for the special values; never an exponent.
// `decimals` is the number of digits after the point, 0 to 17 (0 gives no point;
// other counts are taken as the nearest of these).
std::string fixed_number_text(double value, int decimals);

}  // namespace corvane

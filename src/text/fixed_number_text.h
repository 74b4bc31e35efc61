#pragma once
// A floating number with a fixed count of decimals, as the summary writes its
// figures: the decimal text nearest the number's exact binary value, an exact tie
// going to the even last digit (0.03125 with 4 decimals is "0.0312", 0.125 with 2
// is "0.12"); "NaN", "inf" and "-inf" for the special values; never an exponent.

#include <string>

namespace corvane {

// `decimals` is the number of digits after the point, 0 to 17 (0 gives no point;
// other counts are taken as the nearest of these).
std::string fixed_number_text(double value, int decimals);

}  // namespace corvane

#include "text/fixed_number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace corvane {

std::string fixed_number_text(double value, int decimals) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // std::to_chars rounds from the exact binary value, ties to even; printf-style
  // formatters of some libraries round ties away from zero instead.
  // Longest text: sign, 309 integer digits of DBL_MAX, point, 17 decimals.
  char text[340];
  const int precision = std::clamp(decimals, 0, 17);
  const auto result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, precision);
  return std::string(text, result.ptr);
}

}  // namespace corvane

#include "common/number_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace corvane {

std::string format_count_with_thousands_separators(std::uint64_t count) {
  const std::string digits = fmt::format("{}", count);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t k = 0; k < digits.size(); ++k) {
    if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
    out += digits[k];
  }
  return out;
}

std::string plain_number_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

  // Shortest round-trip digits in scientific form, "d.ddde+XX". (Fixed form would
  // print the exact value of large numbers: 1e23 as 99999999999999991611392.)
  char scientific[32];
  const auto end = std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                                 std::chars_format::scientific)
                       .ptr;
  const std::string_view text(scientific, end);
  const std::size_t e = text.find('e');
  std::string digits(1, text[0]);
  if (e > 1) digits.append(text.substr(2, e - 2));
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  // The magnitude is 0.d1...dn times 10^point.
  const int point = exponent + 1;
  const int n = static_cast<int>(digits.size());

  std::string out = std::signbit(value) ? "-" : "";
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= n) {
    out += digits;
    out.append(static_cast<std::size_t>(point - n), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  }
  return out;
}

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

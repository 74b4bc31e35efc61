// None of the readers trims blanks.
#include "cli/cli_readers.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/text/ascii_case.h"

namespace corvane {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits (at least one) into a 64-bit magnitude.
enum class DigitsStatus { Ok, InvalidDigit, Overflow };
// Checks every character before any arithmetic, so "99999999999999999999x" is reported as an
// invalid digit rather than an overflow. value is zeroed first unless digits is empty.
DigitsStatus read_digits(std::string_view digits, std::uint64_t& value) {
  if (digits.empty()) return DigitsStatus::InvalidDigit;
  value = 0;
  for (char c : digits) {
    if (!is_digit(c)) return DigitsStatus::InvalidDigit;
  }
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (char c : digits) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Stops before value * 10 + digit would pass 18446744073709551615: after 1844674407370955161,
    // digit 5 still fits (the bound is 1844674407370955161), but digit 6 lowers the bound to
    // 1844674407370955160 and overflows.
    if (value > (kMax - digit) / 10) return DigitsStatus::Overflow;
    value = value * 10 + digit;
  }
  return DigitsStatus::Ok;
}

constexpr std::string_view kEmptyInteger = "cannot parse an integer from an empty text";
constexpr std::string_view kInvalidDigit = "invalid digit found in text";

// Digits with an optional "+", up to 18446744073709551615.
[[nodiscard]] std::expected<std::uint64_t, std::string> read_unsigned(std::string_view text) {
  if (text.empty()) return std::unexpected(std::string(kEmptyInteger));
  // Only "+" is accepted as a sign; "-1" fails as an invalid digit, and a lone "+" leaves no
  // digits and gets the invalid-digit message too.
  if (text.front() == '+') text.remove_prefix(1);
  std::uint64_t value = 0;
  switch (read_digits(text, value)) {
    case DigitsStatus::Ok:
      return value;
    case DigitsStatus::Overflow:
      return std::unexpected(std::string("number too large for a 64-bit unsigned integer"));
    default:
      return std::unexpected(std::string(kInvalidDigit));
  }
}

// A signed 64-bit integer with optional sign.
[[nodiscard]] std::expected<std::int64_t, std::string> read_signed(std::string_view text) {
  if (text.empty()) return std::unexpected(std::string(kEmptyInteger));
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::uint64_t magnitude = 0;
  const DigitsStatus status = read_digits(text, magnitude);
  // Overflow is not decided here, because the sign chooses which message it gets.
  if (status == DigitsStatus::InvalidDigit) {
    return std::unexpected(std::string(kInvalidDigit));
  }
  constexpr auto kMaxPositive =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (negative) {
    // The negative range reaches one further than the positive: magnitude 9223372036854775808 is
    // returned as the int64 minimum directly, since negating it as a signed value would not fit.
    if (status == DigitsStatus::Overflow || magnitude > kMaxPositive + 1) {
      return std::unexpected(std::string("number too small for a 64-bit signed integer"));
    }
    return magnitude == kMaxPositive + 1 ? std::numeric_limits<std::int64_t>::min()
                                         : -static_cast<std::int64_t>(magnitude);
  }
  if (status == DigitsStatus::Overflow || magnitude > kMaxPositive) {
    return std::unexpected(std::string("number too large for a 64-bit signed integer"));
  }
  return static_cast<std::int64_t>(magnitude);
}

// Reads through the 64-bit reader first, so text beyond 64 bits gets that reader's message, while
// text beyond 32 bits names the number, e.g. "3000000000 is not in the range -2147483648 to
// 2147483647".
[[nodiscard]] std::expected<std::int32_t, std::string> read_int32(std::string_view text) {
  const auto wide = read_signed(text);
  if (!wide) return std::unexpected(wide.error());
  if (*wide < std::numeric_limits<std::int32_t>::min() ||
      *wide > std::numeric_limits<std::int32_t>::max()) {
    return std::unexpected(fmt::format("{} is not in the range -2147483648 to 2147483647", *wide));
  }
  return static_cast<std::int32_t>(*wide);
}

// The decimal text of a double: sign? (digits [. digits?] | . digits) ([eE] sign? digits)?,
// or inf, infinity, nan in any letter case.
bool is_decimal_number_text(std::string_view text) {
  // One sign only; after it come the special words and then the decimal form. Forms strtod would
  // also take, such as hexadecimal or leading blanks, fail here.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  if (platform::equals_ignoring_ascii_case(text, "inf") ||
      platform::equals_ignoring_ascii_case(text, "infinity") ||
      platform::equals_ignoring_ascii_case(text, "nan")) {
    return true;
  }
  std::size_t pos = 0;
  const auto skip_digits = [&] {
    const std::size_t start = pos;
    while (pos < text.size() && is_digit(text[pos])) ++pos;
    return pos - start;
  };
  // Digits may sit on either side of the point but not be missing on both: "1." and ".5" pass, "."
  // does not.
  std::size_t mantissa_digits = skip_digits();
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    mantissa_digits += skip_digits();
  }
  if (mantissa_digits == 0) return false;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    // An exponent mark needs digits after its optional sign, so "1e" and "1e+" fail.
    if (skip_digits() == 0) return false;
  }
  // Anything left after the number, such as "1.5x", is rejected.
  return pos == text.size();
}

[[nodiscard]] std::expected<double, std::string> read_number(std::string_view text) {
  if (text.empty()) return std::unexpected(std::string("cannot parse a number from an empty text"));
  if (!is_decimal_number_text(text)) return std::unexpected(std::string("invalid number"));
  // strtod rounds to nearest and gives infinity or zero beyond the range; the
  // program never sets a locale, so the decimal point is ".".
  const std::string copy(text);
  // The copy supplies the terminating null that string_view does not promise; no end pointer is
  // needed because the whole text was already checked.
  return std::strtod(copy.c_str(), nullptr);
}

}  // namespace

// Count and Seed share the unsigned reader; range limits beyond the readers' own apply only to
// DiscountRate and Weight.
std::expected<CliValue, std::string> read_cli_value(CliValueReader reader, std::string_view text) {
  switch (reader) {
    case CliValueReader::Path:
      // Only empty text is refused; any other text becomes a path with no further check here.
      if (text.empty()) return std::unexpected(std::string("a path must not be empty"));
      return CliValue{std::filesystem::path(std::string(text))};
    case CliValueReader::Count:
    case CliValueReader::Seed: {
      const auto value = read_unsigned(text);
      if (!value) return std::unexpected(value.error());
      return CliValue{*value};
    }
    case CliValueReader::Int32: {
      const auto value = read_int32(text);
      if (!value) return std::unexpected(value.error());
      return CliValue{*value};
    }
    case CliValueReader::DiscountRate: {
      const auto value = read_number(text);
      if (!value) return std::unexpected(value.error());
      // A rate of -1 divides by zero and one below it flips the sign of every
      // later year's cost; nan or inf spoil every discounted cost.
      if (!(std::isfinite(*value) && *value > -1.0 && *value <= 1.0)) {
        // Reached for nan as well, because every comparison with nan is false and the whole test
        // is negated; 0.03 passes, while -1 and 1.5 land here.
        return std::unexpected(
            std::string("a discount rate must be a finite number above -1 and at most 1"));
      }
      return CliValue{*value};
    }
    case CliValueReader::Weight: {
      const auto value = read_number(text);
      if (!value) return std::unexpected(value.error());
      // nan or inf would make every priced cost nan or infinite.
      if (!std::isfinite(*value))
        return std::unexpected(std::string("a weight must be a finite number"));
      // Only finiteness is checked, so zero and negative weights are accepted.
      return CliValue{*value};
    }
    case CliValueReader::Tariff:
      // Matching is left to tariff_profile_from_option_value; cli_invalid_value_message replaces
      // this fixed reason with the possible values.
      if (const auto profile = tariff_profile_from_option_value(text)) return CliValue{*profile};
      return std::unexpected(std::string("not a tariff profile"));
  }
  // Reached only for a reader value outside the enumerators handled above.
  return std::unexpected(std::string("unknown reader"));
}

}  // namespace corvane

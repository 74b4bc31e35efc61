/*
 * Formats a double as table text. NaN, infinities and both zeros are written directly. Any other
 * value goes through std::to_chars, which gives the shortest digits that read back as the same
 * double, in scientific form. Those are split into a digit string and a decimal point position p,
 * then laid out as a whole number, a decimal or an exponent, chosen by p. Both helpers return the
 * new end, so each branch threads the output pointer through its writes.
 */
#include "tables/float_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace corvane {
namespace {

// Copies `length` bytes with no terminator and returns the byte after them.
char* put(char* out, const char* text, std::size_t length) {
  std::memcpy(out, text, length);
  return out + length;
}

char* put_zeros(char* out, int count) {
  for (int i = 0; i < count; ++i) *out++ = '0';
  return out;
}

}  // namespace

char* format_table_float(double value, char* out) {
  if (std::isnan(value)) return put(out, "NaN", 3);
  if (std::isinf(value)) return value < 0 ? put(out, "-inf", 4) : put(out, "inf", 3);
  // Both zeros compare equal to 0, so signbit is what tells "-0.0" from "0.0".
  if (value == 0) return std::signbit(value) ? put(out, "-0.0", 4) : put(out, "0.0", 3);
  if (value < 0) *out++ = '-';

  // Shortest round-trip digits in scientific form, "d.ddde+XX": to_chars picks the
  // string nearest the exact value among the shortest, ties to an even last digit.
  char scientific[32];
  const auto result = std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                                    std::chars_format::scientific);
  const char* c = scientific;
  char digits[17];
  int n = 0;
  // The single digit before the point; a one-digit value has no point at all, as 1 gives "1e+00".
  digits[n++] = *c++;
  if (*c == '.') {
    for (++c; *c != 'e'; ++c) digits[n++] = *c;
  }
  ++c;  // 'e'
  const bool negative_exponent = *c++ == '-';
  int exponent = 0;
  for (; c < result.ptr; ++c) exponent = exponent * 10 + (*c - '0');
  if (negative_exponent) exponent = -exponent;
  // The magnitude is 0.d1...dn times 10^p.
  const int p = exponent + 1;

  // Whole numbers up to 16 digits: 1.5e3 gives digits "15" and p = 4, written "1500.0"; 1e16 has p
  // = 17 and falls to exponent form.
  if (n <= p && p <= 16) {
    out = put(out, digits, n);
    out = put_zeros(out, p - n);
    return put(out, ".0", 2);
  }
  // The point falls inside the digits: 123.45 has p = 3 < n = 5 and is written "123.45".
  if (0 < p && p < n) {
    out = put(out, digits, p);
    *out++ = '.';
    return put(out, digits + p, n - p);
  }
  // Down to four zeros after the point: 2.5e-3 has exponent -3 and p = -2, written "0.0025".
  if (-4 <= p && p <= 0) {
    out = put(out, "0.", 2);
    out = put_zeros(out, -p);
    return put(out, digits, n);
  }
  *out++ = digits[0];
  if (n > 1) {
    *out++ = '.';
    out = put(out, digits + 1, n - 1);
  }
  *out++ = 'e';
  // The scientific exponent p - 1, with no plus sign and no leading zeros: 2.5e-7 gives "2.5e-7".
  // The five bytes fit "-324".
  return std::to_chars(out, out + 5, p - 1).ptr;
}

std::string table_float_text(double value) {
  char text[kTableFloatTextMax];
  // The text is formatted into the stack buffer, and the string is built from its start to the
  // returned end.
  return std::string(text, format_table_float(value, text));
}

}  // namespace corvane

/*
 * Tests table_float_text, the text a double gets in a table cell. A fixed table pins exact texts,
 * including NaN, infinities and signed zero. Randomised checks cover random bit patterns and
 * decimal-looking values with their neighbours. For each value, check_value checks an exact round
 * trip, the shortest digits, the length bound and the layout. parse_layout recovers the digits and
 * decimal-point position from the text, and the checks compare those with the expected layout.
 */
#include "tables/float_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace corvane {
namespace {

// Positional form is used while the point position p of 0.d1...dn x 10^p lies in -4..16, and
// exponent form otherwise. For example, 1e15 has p=16 and prints positionally, 1e16 has p=17 and
// prints as "1e16", 0.00001 has p=-4 and 9.999e-6 has p=-5.
TEST(TableFloatText, Examples) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1, "1.0"},
      {22000, "22000.0"},
      {0.5, "0.5"},
      {-12.5, "-12.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {0.0001, "0.0001"},
      {0.000012345, "0.000012345"},
      {1e-6, "1e-6"},
      {2.5e-7, "2.5e-7"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      // Special values and the edges of the positional range.
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16 + 2, "1.0000000000000002e16"},
      {123456789012345680.0, "1.2345678901234568e17"},
      {0.00001, "0.00001"},
      {0.000009999, "9.999e-6"},
      {-0.00012, "-0.00012"},
      {2014, "2014.0"},
      {1234567, "1234567.0"},
      {123.456, "123.456"},
      {1e100, "1e100"},
      {-1.25e-300, "-1.25e-300"},
      {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
      {-2.2250738585072009e-308, "-2.225073858507201e-308"},
      {5e-324 * 3, "1.5e-323"},
      {0.1, "0.1"},
      {100, "100.0"},
      {1.5e308, "1.5e308"},
  };
  for (const auto& c : cases) {
    // The raw bits are printed so a failure names the exact double.
    EXPECT_EQ(table_float_text(c.value), c.text)
        << "bits " << std::bit_cast<std::uint64_t>(c.value);
  }
}

// The position p of the decimal point in 0.d1...dn x 10^p, from the text itself.
struct ParsedText {
  bool negative = false;
  std::string digits;  // d1...dn
  int point = 0;       // p
  bool exponent_form = false;
};

// For example, "-0.00012" gives whole "0" and all "000012", first nonzero at 4, so digits "12" and
// point 1-4+0 = -3. "1.5e16" gives digits "15" and point 1-0+16 = 17. The text needs a nonzero
// digit, so zero, NaN and infinities cannot be passed.
ParsedText parse_layout(const std::string& text) {
  ParsedText out;
  std::string_view rest = text;
  if (rest.front() == '-') {
    out.negative = true;
    rest.remove_prefix(1);
  }
  const auto e = rest.find('e');
  out.exponent_form = e != std::string_view::npos;
  const std::string_view mantissa = rest.substr(0, e);
  int exponent = 0;
  if (out.exponent_form) {
    std::from_chars(rest.data() + e + 1, rest.data() + rest.size(), exponent);
  }
  const auto dot = mantissa.find('.');
  const std::string_view whole = mantissa.substr(0, dot);
  std::string all = std::string(whole);
  if (dot != std::string_view::npos) all += mantissa.substr(dot + 1);
  const auto first = all.find_first_not_of('0');
  const auto last = all.find_last_not_of('0');
  out.digits = all.substr(first, last - first + 1);
  out.point = static_cast<int>(whole.size()) - static_cast<int>(first) + exponent;
  return out;
}

// Round trip, shortest digits and layout of one finite non-zero value.
void check_value(double value) {
  const std::string text = table_float_text(value);
  // No text may exceed kTableFloatTextMax, the bound on cell length.
  ASSERT_LE(text.size(), kTableFloatTextMax) << text;

  double back = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), back);
  ASSERT_EQ(parsed.ec, std::errc()) << text;
  ASSERT_EQ(parsed.ptr, text.data() + text.size()) << text;
  // The whole text must be consumed and the bits must match exactly, sign included.
  ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value)) << text;

  const ParsedText layout = parse_layout(text);
  const int n = static_cast<int>(layout.digits.size());
  const int p = layout.point;
  ASSERT_EQ(layout.negative, value < 0) << text;
  // 17 significant digits are enough for any double, so more means a digit that is not needed.
  ASSERT_LE(n, 17) << text;
  ASSERT_EQ(layout.exponent_form, p > 16 || p < -4) << text;
  if (layout.exponent_form) {
    // "d", or "d." and the other digits, then the exponent without "+" or leading zeros.
    const std::string body = text.substr(layout.negative ? 1 : 0);
    // For example, digits "25" with p=-6 must read "2.5e-7": the first digit, ".", the rest, and
    // exponent p-1.
    const std::string expected = std::string(1, layout.digits[0]) +
                                 (n > 1 ? "." + layout.digits.substr(1) : "") + "e" +
                                 std::to_string(p - 1);
    ASSERT_EQ(body, expected);
  } else if (n <= p) {
    ASSERT_TRUE(text.ends_with(".0")) << text;
  } else {
    // A value with a fraction carries no trailing zero after its last needed digit.
    ASSERT_FALSE(text.ends_with("0")) << text;
  }

  // No digit string one shorter reads back as the value: the two nearest such
  // strings bracket the digits found.
  if (n > 1) {
    // For example, "0.30000000000000004" gives shorter 3000000000000000, and the probes
    // 3000000000000000e-16 and 3000000000000001e-16 both read back as 0.3, not 0.1+0.2.
    const std::uint64_t shorter = std::stoull(layout.digits.substr(0, n - 1));
    for (const std::uint64_t candidate : {shorter, shorter + 1}) {
      const std::string probe = (layout.negative ? "-" : "") + std::to_string(candidate) + "e" +
                                std::to_string(p - (n - 1));
      double probe_value = 0;
      std::from_chars(probe.data(), probe.data() + probe.size(), probe_value);
      ASSERT_NE(std::bit_cast<std::uint64_t>(probe_value), std::bit_cast<std::uint64_t>(value))
          << text << " has a shorter form " << probe;
    }
  }
}

TEST(TableFloatText, RandomBitPatternsRoundTrip) {
  // A fixed seed keeps the run repeatable. NaN, infinities and zeros are skipped because
  // parse_layout needs a nonzero digit.
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 200000; ++i) {
    const double value = std::bit_cast<double>(random());
    if (!std::isfinite(value) || value == 0) continue;
    check_value(value);
    // An ASSERT in check_value returns only from the helper, so this check stops the loop at the
    // first fatal failure.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(TableFloatText, DecimalLookingValuesRoundTrip) {
  // Costs, shares and ratios: a few significant digits at every scale, including
  // the neighbours of the exact decimal and of the layout thresholds.
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int> digit_count(1, 17);
  std::uniform_int_distribution<int> scale(-30, 30);
  for (int i = 0; i < 60000; ++i) {
    const int digits = digit_count(random);
    // The mantissa is below 10^17 and is then cut by 17-digits divisions by ten; digits=3, for
    // example, divides 14 times and leaves at most 3 digits.
    std::uint64_t mantissa = random() % 100000000000000000ULL;
    for (int d = digits; d < 17; ++d) mantissa /= 10;
    // Text such as "123e-5" is read to the nearest double, giving a value that looks decimal.
    const std::string text = std::to_string(mantissa) + "e" + std::to_string(scale(random));
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value == 0) continue;
    // The value, its negation and its two neighbouring doubles all face the same checks.
    for (const double v : {value, -value, std::nextafter(value, 0.0),
                           std::nextafter(value, std::numeric_limits<double>::infinity())}) {
      check_value(v);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  // Powers 10^-8..10^20 and their neighbours straddle both layout switches, p=-4 and p=16.
  for (int power = -8; power <= 20; ++power) {
    const double threshold = std::pow(10.0, power);
    for (const double v :
         {threshold, std::nextafter(threshold, 0.0), std::nextafter(threshold, 1e300)}) {
      check_value(v);
    }
  }
}

}  // namespace
}  // namespace corvane

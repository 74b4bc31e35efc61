/*
 * Checks the two number renderings: format_count_with_thousands_separators groups digits by three
 * with commas, and plain_number_text writes a double's shortest round-trip digits positionally,
 * never with an exponent and without a point on whole numbers. Random bit patterns check the round
 * trip, and random powers of ten compare it with table_float_text where that text is positional.
 */
#include "common/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "tables/float_text.h"

namespace corvane {
namespace {

TEST(FormatCount, ThousandsSeparators) {
  struct Case {
    std::uint64_t count;
    std::string text;
  };
  // The largest uint64 value checks grouping across all twenty digits.
  const Case cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {100000, "100,000"},
      {1234567, "1,234,567"},
      {18446744073709551615u, "18,446,744,073,709,551,615"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_count_with_thousands_separators(c.count), c.text);
}

TEST(PlainNumberText, ShortestDigitsPositionalWithoutPointOnWholeNumbers) {
  // NaN loses its sign while -0 and -inf keep theirs; 1e23 prints as 1 and 23 zeros because those
  // are the shortest digits that read back as the same double.
  const struct {
    double value;
    std::string text;
  } cases[] = {
      {22000, "22000"},
      {1500, "1500"},
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {0.5, "0.5"},
      {-12.5, "-12.5"},
      {1e-7, "0.0000001"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1e16, "10000000000000000"},
      {1e21, "1000000000000000000000"},
      {1e23, "100000000000000000000000"},
      {1.5e300, "15" + std::string(299, '0')},
      {123456789.125, "123456789.125"},
      {std::nan(""), "NaN"},
      {-std::nan(""), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_number_text(c.value), c.text) << c.text;
}

TEST(PlainNumberText, ExtremesStayPositional) {
  const std::string largest = plain_number_text(-std::numeric_limits<double>::max());
  // Seventeen digits then 292 zeros make 309 digits, the 1.7976931348623157e308 that max() holds.
  EXPECT_EQ(largest, "-17976931348623157" + std::string(292, '0'));

  const std::string smallest = plain_number_text(-std::numeric_limits<double>::denorm_min());
  // The shortest digit of denorm_min is a 5 in the 324th decimal place, that is 5e-324.
  EXPECT_EQ(smallest, "-0." + std::string(323, '0') + "5");
}

TEST(PlainNumberText, RandomBitPatternsRoundTripWithoutExponent) {
  std::mt19937_64 bits(20240611);
  for (int i = 0; i < 100000; ++i) {
    const double value = std::bit_cast<double>(bits());
    if (!std::isfinite(value)) continue;
    const std::string text = plain_number_text(value);
    ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    // Bits are compared rather than values so that the sign of zero must survive the round trip
    // too.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), nullptr)),
              std::bit_cast<std::uint64_t>(value))
        << text;
  }
}

TEST(PlainNumberText, SameDigitsAsTheTableTextWhereThatIsPositional) {
  // The table text is positional in [1e-5, 1e16) and differs there only by the
  // ".0" it puts on whole numbers.
  std::mt19937_64 draws(7);
  std::uniform_real_distribution<double> exponent(-5, 16);
  for (int i = 0; i < 20000; ++i) {
    double value = std::pow(10.0, exponent(draws));
    // Every third draw is rounded to a whole number so the ".0" stripping is exercised; rounding
    // can reach 1e16, which the next line skips.
    if (i % 3 == 0) value = std::round(value);
    if (value < 1e-5 || value >= 1e16) continue;
    std::string table = table_float_text(value);
    if (table.ends_with(".0")) table.resize(table.size() - 2);
    ASSERT_EQ(plain_number_text(value), table);
  }
}

}  // namespace
}  // namespace corvane

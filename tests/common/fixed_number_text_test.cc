#include "common/number_text.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace corvane {
namespace {

TEST(FixedNumberText, RoundsFromTheExactValueWithTiesToEven) {
  const struct {
    double value;
    int decimals;
    std::string text;
  } cases[] = {
      // Exact binary ties go to the even digit.
      {0.03125, 4, "0.0312"},
      {0.125, 2, "0.12"},
      {0.375, 2, "0.38"},
      {-0.125, 2, "-0.12"},
      {0.0625, 3, "0.062"},
      {0.1875, 3, "0.188"},
      {2.5, 0, "2"},
      {3.5, 0, "4"},
      {1234.5625, 3, "1234.562"},
      // Not ties: the binary value lies below or above the decimal midpoint.
      {1.005, 2, "1.00"},  // 1.00499999999999989...
      {0.045, 2, "0.04"},  // 0.04499999999999999...
      {2.675, 2, "2.67"},  // 2.67499999999999982...
      {1.0 / 3.0, 3, "0.333"},
      {2.0 / 3.0, 4, "0.6667"},
      // Padding, whole numbers, sign of small and zero values.
      {0, 4, "0.0000"},
      {-0.0, 4, "-0.0000"},
      {-0.00001, 4, "-0.0000"},
      {42, 2, "42.00"},
      {0.5, 3, "0.500"},
      {5e-324, 4, "0.0000"},
      {1234567.891, 2, "1234567.89"},
      {1e20, 2, "100000000000000000000.00"},
      {1e23, 0, "99999999999999991611392"},  // the exact value, never an exponent
      // Special values.
      {std::nan(""), 4, "NaN"},
      {-std::nan(""), 2, "NaN"},
      {std::numeric_limits<double>::infinity(), 3, "inf"},
      {-std::numeric_limits<double>::infinity(), 4, "-inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} with {} decimals", c.value, c.decimals));
    EXPECT_EQ(fixed_number_text(c.value, c.decimals), c.text);
  }
}

TEST(FixedNumberText, LargestFiniteValueFitsWhole) {
  const std::string text = fixed_number_text(-std::numeric_limits<double>::max(), 17);
  EXPECT_EQ(text.size(), 1 + 309 + 1 + 17u);
  EXPECT_TRUE(text.starts_with("-17976931348623157081"));
  EXPECT_TRUE(text.ends_with(".00000000000000000"));
}

TEST(FixedNumberText, DecimalsOutsideTheRangeAreClamped) {
  EXPECT_EQ(fixed_number_text(0.5, -3), "0");
  EXPECT_EQ(fixed_number_text(0.5, 40), "0.50000000000000000");
}

// Every odd multiple of 2^-(d+1) lies exactly halfway between two texts of d
// decimals: k + 1/2 units of the last place, k = ((2i+1) * 5^d - 1) / 2. The
// even one of k and k + 1 is expected.
TEST(FixedNumberText, EveryExactTieGoesToTheEvenDigit) {
  for (int decimals : {2, 3, 4}) {
    std::uint64_t five_power = 1;
    std::uint64_t ten_power = 1;
    for (int d = 0; d < decimals; ++d) {
      five_power *= 5;
      ten_power *= 10;
    }
    const double step = std::ldexp(1.0, -(decimals + 1));
    for (std::uint64_t i = 0; i < 20000; ++i) {
      const double value = static_cast<double>(2 * i + 1) * step;
      const std::uint64_t k = ((2 * i + 1) * five_power - 1) / 2;
      const std::uint64_t units = k % 2 == 0 ? k : k + 1;
      const std::string expected =
          fmt::format("{}.{:0{}}", units / ten_power, units % ten_power, decimals);
      ASSERT_EQ(fixed_number_text(value, decimals), expected) << value;
      ASSERT_EQ(fixed_number_text(-value, decimals), "-" + expected) << -value;
    }
  }
}

}  // namespace
}  // namespace corvane

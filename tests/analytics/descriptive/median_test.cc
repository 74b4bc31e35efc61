/*
 * Checks the in-place median against fixed cases, and against the middle of a stable sort on many
 * random small lists, compared bit for bit. An empty list gives 0, NaNs sort after all numbers,
 * and the midpoint used for even counts is checked at the edges of the double range.
 */
#include "analytics/descriptive/median.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvane {
namespace {

struct MedianCase {
  const char* name;
  std::vector<double> values;
  double expected;
};

void PrintTo(const MedianCase& c, std::ostream* out) { *out << c.name; }

class MedianTest : public ::testing::TestWithParam<MedianCase> {};

TEST_P(MedianTest, PicksTheMiddleOfTheSortedValues) {
  std::vector<double> values = GetParam().values;
  const double median = median_in_place(values);
  EXPECT_EQ(median, GetParam().expected);
  // An infinity would mean the two middle values were added before halving.
  EXPECT_FALSE(std::isinf(median));
}

// Twice kHuge exceeds the largest double, so a plain (a + b) / 2 would give infinity.
constexpr double kHuge = 1.5e308;
constexpr double kMax = std::numeric_limits<double>::max();

INSTANTIATE_TEST_SUITE_P(
    Cases, MedianTest,
    ::testing::Values(MedianCase{"empty", {}, 0}, MedianCase{"single", {7.5}, 7.5},
                      MedianCase{"odd", {5, 1, 3}, 3},
                      MedianCase{"even_unsorted", {30, 10, 20, 40}, 25},
                      MedianCase{"two_huge", {kHuge, kHuge}, kHuge},
                      MedianCase{"largest_finite", {kMax, kMax}, kMax},
                      MedianCase{"huge_opposite_signs", {-kHuge, kHuge}, 0},
                      MedianCase{"one_huge_one_small", {kHuge, 2}, kHuge * 0.5 + 1},
                      MedianCase{"negative", {-4, -2}, -3},
                      MedianCase{"nan_sorts_last", {std::nan(""), 1, 3}, 3}),
    [](const auto& test) { return std::string(test.param.name); });

// The middle of a full stable sort, NaNs last, as a reference.
double sorted_median(std::vector<double> values) {
  // n below counts NaNs too, so a NaN can be the middle value.
  const auto numbers_end = std::stable_partition(values.begin(), values.end(),
                                                 [](double value) { return !std::isnan(value); });
  std::stable_sort(values.begin(), numbers_end);
  const std::size_t n = values.size();
  if (n % 2 == 1) return values[n / 2];
  return overflow_safe_midpoint(values[n / 2 - 1], values[n / 2]);
}

std::uint64_t bits_of(double value) { return std::bit_cast<std::uint64_t>(value); }

TEST(Median, SameBitsAsTheMiddleOfAStableSort) {
  // Small lists drawn from few values, so ties, zeros of both signs and NaNs
  // land on and around the middle in many ways.
  const std::vector<double> pool = {-2.5, -0.0, 0.0, 0.0, 1, 1, 3.25, 7, std::nan(""), 1e300};
  // A fixed seed makes every run draw the same 20,000 lists.
  std::mt19937 random(12345);
  for (int trial = 0; trial < 20000; ++trial) {
    std::vector<double> values(1 + random() % 9);
    for (double& value : values) value = pool[random() % pool.size()];
    SCOPED_TRACE(::testing::PrintToString(values));
    const double expected = sorted_median(values);
    const double median = median_in_place(values);
    // NaN never equals itself, so it is tested by isnan; other results compare by bits, which
    // tells -0.0 from 0.0.
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(median));
    } else {
      EXPECT_EQ(bits_of(median), bits_of(expected));
    }
  }
}

TEST(Median, EqualValuesKeepTheirInputOrder) {
  // -0.0 and 0.0 compare equal; the stable sort keeps whichever came first.
  std::vector<double> negative_first = {-0.0, 0.0, 1};
  // The middle of {-0.0, 0.0, 1} is the 0.0 at index 1, whose sign bit is clear.
  EXPECT_FALSE(std::signbit(median_in_place(negative_first)));
  std::vector<double> positive_first = {0.0, -0.0, 1};
  EXPECT_TRUE(std::signbit(median_in_place(positive_first)));
}

TEST(Median, MidpointHalvesOnlyWhenAddingCouldOverflow) {
  const double half_max = kMax / 2;
  // half_max + half_max is exactly kMax, so the midpoint is half_max with or without halving
  // first.
  EXPECT_EQ(overflow_safe_midpoint(half_max, half_max), half_max);
  EXPECT_EQ(overflow_safe_midpoint(kMax, kMax), kMax);
  EXPECT_EQ(overflow_safe_midpoint(-kMax, -kMax), -kMax);
  EXPECT_EQ(overflow_safe_midpoint(1, 2), 1.5);
}

}  // namespace
}  // namespace corvane

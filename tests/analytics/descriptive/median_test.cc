#include "analytics/descriptive/median.h"

#include <cmath>
#include <limits>
#include <ostream>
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
  EXPECT_FALSE(std::isinf(median));
}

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

TEST(Median, SortsInPlace) {
  std::vector<double> values = {3, 1, 2};
  median_in_place(values);
  EXPECT_EQ(values, (std::vector<double>{1, 2, 3}));
}

TEST(Median, EqualValuesKeepTheirInputOrder) {
  // -0.0 and 0.0 compare equal; the stable sort keeps whichever came first.
  std::vector<double> negative_first = {-0.0, 0.0, 1};
  EXPECT_FALSE(std::signbit(median_in_place(negative_first)));
  std::vector<double> positive_first = {0.0, -0.0, 1};
  EXPECT_TRUE(std::signbit(median_in_place(positive_first)));
}

TEST(Median, MidpointHalvesOnlyWhenAddingCouldOverflow) {
  const double half_max = kMax / 2;
  EXPECT_EQ(overflow_safe_midpoint(half_max, half_max), half_max);
  EXPECT_EQ(overflow_safe_midpoint(kMax, kMax), kMax);
  EXPECT_EQ(overflow_safe_midpoint(-kMax, -kMax), -kMax);
  EXPECT_EQ(overflow_safe_midpoint(1, 2), 1.5);
}

}  // namespace
}  // namespace corvane

/*
 * Checks the L2 and L1 weights each Penalty alternative derives from its parameters, including
 * clamped and NaN inputs, plus the order of the alternatives and the intercept flag.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "hurdlekit/records.h"

namespace hurdlekit {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct WeightCase {
  const char* name;
  Penalty penalty;
  double l2;
  double l1;
};

TEST(PenaltyTest, DerivedWeights) {
  // The elastic net splits lambda by alpha: lambda 2 and alpha 0.25 give l2 = 2 x 0.75 = 1.5 and
  // l1 = 0.5; alpha is clamped to [0, 1], a NaN lambda gives 0 for both, and a non-positive or NaN
  // prior scale gives an L2 weight of 1e16.
  const std::vector<WeightCase> cases = {
      {"none", Penalty::None{}, 0.0, 0.0},
      {"ridge", Penalty::Ridge{0.3, true}, 0.3, 0.0},
      {"ridge zero", Penalty::Ridge{0.0, true}, 0.0, 0.0},
      {"ridge negative", Penalty::Ridge{-2.0, false}, 0.0, 0.0},
      {"ridge NaN", Penalty::Ridge{kNaN, false}, 0.0, 0.0},
      {"elastic net", Penalty::ElasticNet{2.0, 0.25, true}, 1.5, 0.5},
      {"elastic net alpha above 1", Penalty::ElasticNet{2.0, 1.5, true}, 0.0, 2.0},
      {"elastic net alpha below 0", Penalty::ElasticNet{2.0, -0.5, true}, 2.0, 0.0},
      {"elastic net NaN lambda", Penalty::ElasticNet{kNaN, 0.5, true}, 0.0, 0.0},
      {"prior scale", Penalty::PriorScale{2.0, true}, 0.25, 0.0},
      {"prior scale zero", Penalty::PriorScale{0.0, true}, 1e16, 0.0},
      {"prior scale negative", Penalty::PriorScale{-3.0, true}, 1e16, 0.0},
      {"prior scale NaN", Penalty::PriorScale{kNaN, true}, 1e16, 0.0},
  };
  for (const auto& c : cases) {
    // L2 is compared within a few ulps, L1 exactly.
    EXPECT_DOUBLE_EQ(c.penalty.l2_weight(), c.l2) << c.name;
    EXPECT_EQ(c.penalty.l1_weight(), c.l1) << c.name;
  }
}

TEST(PenaltyTest, NaNAlphaStaysNaN) {
  const Penalty penalty = Penalty::ElasticNet{1.0, kNaN, false};
  // Unlike a NaN lambda, a NaN alpha is not turned into 0: both weights are NaN.
  EXPECT_TRUE(std::isnan(penalty.l2_weight()));
  EXPECT_TRUE(std::isnan(penalty.l1_weight()));
}

TEST(PenaltyTest, TagOrderAndInterceptFlag) {
  // A default Penalty holds None, the first alternative; the indices fix the order None, Ridge,
  // ElasticNet, PriorScale.
  EXPECT_EQ(Penalty().choice.index(), 0u);
  EXPECT_EQ(Penalty(Penalty::Ridge{}).choice.index(), 1u);
  EXPECT_EQ(Penalty(Penalty::ElasticNet{}).choice.index(), 2u);
  EXPECT_EQ(Penalty(Penalty::PriorScale{}).choice.index(), 3u);
  EXPECT_FALSE(Penalty(Penalty::None{}).intercept_unpenalized());
  EXPECT_TRUE(Penalty(Penalty::PriorScale{1.0, true}).intercept_unpenalized());
}

}  // namespace
}  // namespace hurdlekit

/*
 * Tests solve_penalized_wls against the penalised normal equations (X'WX + P) b = X'Wz solved
 * directly, for no penalty, ridge, prior scale and elastic net, and checks the weighted cross
 * products used to form them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "hurdlekit/matrix_ops.h"
#include "hurdlekit/penalized_wls.h"

namespace hurdlekit {
namespace {

// A weighted least-squares problem: design x, row weights w and working response z, each with one
// row per observation.
struct Problem {
  Matrix x;
  Matrix w;
  Matrix z;
};

// Six rows: intercept and two covariates.
Problem small_problem() {
  Problem problem{Matrix(6, 3), Matrix(6, 1), Matrix(6, 1)};
  problem.x << 1, 0.5, 3,  //
      1, 1.5, 1,           //
      1, -0.5, 2,          //
      1, 2.0, 5,           //
      1, 0.0, 4,           //
      1, 1.0, 0;
  problem.w << 1, 2, 0.5, 1.5, 1, 3;
  problem.z << 2.0, 3.5, 0.5, 6.0, 3.0, 2.5;
  return problem;
}

TwoPartOptions with_penalty(Penalty penalty) {
  TwoPartOptions options;
  options.penalty = penalty;
  return options;
}

// Solves with the given penalty; a failed solve records a test failure and returns an empty
// matrix.
Matrix solve(const Problem& p, Penalty penalty) {
  auto b = solve_penalized_wls(p.x, p.w, p.z, with_penalty(penalty));
  EXPECT_TRUE(b.has_value());
  return b.value_or(Matrix());
}

// The penalised normal equations solved directly.
Matrix direct_solution(const Problem& p, double weight, bool intercept_unpenalized) {
  // The reference: X'WX plus the penalty diagonal, solved against X'Wz with the general solver.
  Matrix a = weighted_cross_product(p.x, p.w);
  a += penalty_matrix(static_cast<std::size_t>(p.x.cols()), intercept_unpenalized, weight);
  return *solve_linear_system(a, weighted_cross_moment(p.x, p.w, p.z));
}

double largest_difference(const Matrix& a, const Matrix& b) { return (a - b).cwiseAbs().maxCoeff(); }

TEST(WeightedCrossProductTest, MatchesTheMatrixProducts) {
  const Problem p = small_problem();
  const Matrix expected = p.x.transpose() * p.w.asDiagonal() * p.x;
  EXPECT_LT(largest_difference(weighted_cross_product(p.x, p.w), expected), 1e-13);
  const Matrix moment = p.x.transpose() * p.w.cwiseProduct(p.z);
  EXPECT_LT(largest_difference(weighted_cross_moment(p.x, p.w, p.z), moment), 1e-13);
  // Wider designs take the general path.
  Matrix wide(6, 8);
  for (Eigen::Index j = 0; j < 8; ++j) wide.col(j) = p.x.col(j % 3) * (1.0 + 0.1 * static_cast<double>(j));
  // The columns repeat the three base columns at different scales, so X'WX is singular here, but
  // the product is still well defined.
  EXPECT_LT(largest_difference(weighted_cross_product(wide, p.w), wide.transpose() * p.w.asDiagonal() * wide), 1e-12);
}

TEST(PenalizedWlsTest, NormalEquationPenalties) {
  const Problem p = small_problem();
  const Matrix plain = solve(p, Penalty::None{});
  EXPECT_LT(largest_difference(plain, direct_solution(p, 0.0, false)), 1e-13);
  // A ridge that adds nothing gives the plain solution exactly.
  EXPECT_EQ(solve(p, Penalty::Ridge{0.0, false}), plain);
  // A negative ridge weight counts as 0, so it too matches the plain fit bit for bit.
  EXPECT_EQ(solve(p, Penalty::Ridge{-1.0, false}), plain);

  EXPECT_LT(largest_difference(solve(p, Penalty::Ridge{0.7, true}), direct_solution(p, 0.7, true)), 1e-13);
  EXPECT_LT(largest_difference(solve(p, Penalty::Ridge{0.7, false}), direct_solution(p, 0.7, false)), 1e-13);
  // A prior scale of 2 acts as a ridge of 1 / 2^2 = 0.25.
  EXPECT_LT(largest_difference(solve(p, Penalty::PriorScale{2.0, true}), direct_solution(p, 0.25, true)), 1e-13);

  // A prior scale of 0 (or below) adds 1e16: the penalised coefficients vanish.
  for (double scale : {0.0, -1.0}) {
    const Matrix b = solve(p, Penalty::PriorScale{scale, true});
    // Only the penalised coefficients 1 and 2 are checked; the intercept stays free.
    EXPECT_LT(std::abs(b(1, 0)) + std::abs(b(2, 0)), 1e-12);
  }
}

TEST(PenalizedWlsTest, RidgeWithUnpenalisedInterceptAndOneColumnAddsNothing) {
  const Problem p = small_problem();
  const Matrix x = p.x.leftCols(1);
  const TwoPartOptions none = with_penalty(Penalty::None{});
  const TwoPartOptions ridge = with_penalty(Penalty::Ridge{5.0, true});
  // With only the intercept column, which this ridge skips, the penalty adds nothing and the
  // result matches the plain fit exactly.
  EXPECT_EQ(*solve_penalized_wls(x, p.w, p.z, ridge), *solve_penalized_wls(x, p.w, p.z, none));
}

TEST(PenalizedWlsTest, ZeroColumn) {
  Problem p = small_problem();
  p.x.col(2).setZero();
  // A zero column makes X'WX singular when there is no penalty.
  EXPECT_EQ(solve_penalized_wls(p.x, p.w, p.z, with_penalty(Penalty::None{})).error(),
            ModelError(ModelError::Kind::LinearSolveFailed));
  const Matrix ridge = solve(p, Penalty::Ridge{1e-4, true});
  // The ridge gives that column a diagonal of 1e-4 against a zero right-hand side entry, and its
  // coefficient comes out exactly 0.
  EXPECT_EQ(ridge(2, 0), 0.0);
  EXPECT_TRUE(std::isfinite(ridge(1, 0)));
  const Matrix net = solve(p, Penalty::ElasticNet{0.1, 0.5, true});
  EXPECT_EQ(net(2, 0), 0.0);
}

TEST(PenalizedWlsTest, ElasticNetByCoordinateDescent) {
  const Problem p = small_problem();
  // alpha 0 is a ridge; the descent stops at moves below 1e-6.
  EXPECT_LT(largest_difference(solve(p, Penalty::ElasticNet{0.7, 0.0, true}), direct_solution(p, 0.7, true)), 1e-5);
  // A lambda of 0 reduces the elastic net to unpenalised weighted least squares.
  EXPECT_LT(largest_difference(solve(p, Penalty::ElasticNet{0.0, 0.5, false}), direct_solution(p, 0.0, false)), 1e-5);
  // alpha outside [0, 1] is clamped.
  EXPECT_EQ(solve(p, Penalty::ElasticNet{0.7, -0.5, true}), solve(p, Penalty::ElasticNet{0.7, 0.0, true}));
  EXPECT_EQ(solve(p, Penalty::ElasticNet{0.7, 1.5, true}), solve(p, Penalty::ElasticNet{0.7, 1.0, true}));
  // A pure L1 fit with a large lambda keeps only the unpenalised intercept: the weighted mean.
  const Matrix lasso = solve(p, Penalty::ElasticNet{1e6, 1.0, true});
  EXPECT_EQ(lasso(1, 0), 0.0);
  EXPECT_EQ(lasso(2, 0), 0.0);
  // Here sum(w z) / sum(w) = 28.75 / 9, about 3.194.
  EXPECT_NEAR(lasso(0, 0), p.w.cwiseProduct(p.z).sum() / p.w.sum(), 1e-12);
  // With the intercept penalised as well, everything is shrunk to 0.
  EXPECT_EQ(solve(p, Penalty::ElasticNet{1e6, 1.0, false}), Matrix::Zero(3, 1));
}

TEST(PenalizedWlsTest, ElasticNetWithoutRowsReturnsZeros) {
  const auto b =
      solve_penalized_wls(Matrix(0, 3), Matrix(0, 1), Matrix(0, 1), with_penalty(Penalty::ElasticNet{1.0, 0.5, true}));
  ASSERT_TRUE(b.has_value());
  // With zero rows the fit still returns one coefficient per column, all 0.
  EXPECT_EQ(*b, Matrix::Zero(3, 1));
}

}  // namespace
}  // namespace hurdlekit

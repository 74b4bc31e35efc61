/*
 * Tests design pruning, the column statistics and the matrix helpers used by the fits:
 * positive-row selection and gathering, element maps, fixed matrices, linear solves that report
 * singular systems as errors, and the sandwich covariance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "hurdlekit/column_stats.h"
#include "hurdlekit/matrix_ops.h"
#include "hurdlekit/preprocess.h"

namespace hurdlekit {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Builds an n-by-1 Matrix from the listed values in order.
Matrix column(std::initializer_list<double> values) {
  Matrix out(static_cast<Eigen::Index>(values.size()), 1);
  Eigen::Index i = 0;
  for (double v : values) out(i++, 0) = v;
  return out;
}

// A design whose columns 0 and 1 are protected fillers and column 2 is the one judged.
Matrix with_third_column(const Matrix& third) {
  Matrix design = Matrix::Zero(third.rows(), 3);
  design.col(2) = third;
  return design;
}

TEST(DropConstantColumnsTest, KeepsOnlyColumnsWithARange) {
  struct Case {
    const char* name;
    Matrix third;
    bool kept;
  };
  // Traced through column_range: NaN never becomes max or min, so NaN then ones has range 0; all
  // NaN leaves max -inf and min +inf, an infinite range that is kept; all +inf gives inf - inf =
  // NaN, which fails > 1e-12; a single row fails the two-row rule; a range of exactly 1e-12 fails
  // the strict comparison.
  const std::vector<Case> cases = {
      {"constant 5", column({5.0, 5.0, 5.0}), false},
      {"range exactly 1e-12", column({0.0, 1e-12}), false},
      {"range 2e-12", column({0.0, 2e-12}), true},
      {"NaN then ones", column({kNaN, 1.0, 1.0}), false},
      {"all NaN", column({kNaN, kNaN}), true},
      {"all +infinity", column({kInf, kInf}), false},
      {"all -infinity", column({-kInf, -kInf}), false},
      {"finite and infinity", column({1.0, kInf}), true},
      {"single row", column({3.0}), false},
  };
  for (const auto& c : cases) {
    const PrunedDesign pruned = drop_constant_columns(with_third_column(c.third));
    const IndexList expected = c.kept ? IndexList{0, 1, 2} : IndexList{0, 1};
    EXPECT_EQ(pruned.kept, expected) << c.name;
    // varying_columns is checked on its own as well, so it must agree with the kept list.
    EXPECT_EQ(varying_columns(with_third_column(c.third)), expected) << c.name;
    EXPECT_EQ(pruned.design.cols(), static_cast<Eigen::Index>(expected.size())) << c.name;
  }
}

TEST(DropConstantColumnsTest, ProtectsTheFirstTwoColumnsAndCopiesKeptValues) {
  Matrix design(3, 5);
  design << 1, 0, 7, 4, 9,  //
      1, 0, 7, 5, 9,        //
      1, 0, 7, 6, 9;
  const PrunedDesign pruned = drop_constant_columns(design);
  // Columns 2 and 4 are constant and go; column 1 is all zeros but stays because the first two
  // columns are protected.
  EXPECT_EQ(pruned.kept, (IndexList{0, 1, 3}));
  Matrix expected(3, 3);
  expected << 1, 0, 4, 1, 0, 5, 1, 0, 6;
  EXPECT_EQ(pruned.design, expected);

  EXPECT_EQ(drop_constant_columns(Matrix(4, 0)).kept, IndexList{});
  // With no columns the result keeps the row count and an empty index list.
  EXPECT_EQ(drop_constant_columns(Matrix(4, 0)).design.rows(), 4);
  // A lone constant column is index 0, which is protected, so it survives.
  EXPECT_EQ(drop_constant_columns(Matrix::Constant(4, 1, 2.0)).kept, IndexList{0});
}

TEST(ColumnStatsTest, ColumnMean) {
  EXPECT_EQ(column_mean(column({1.0, 2.0, 4.0})), 7.0 / 3.0);
  // No rows means 0.0 / 0, which is NaN.
  EXPECT_TRUE(std::isnan(column_mean(Matrix(0, 1))));
}

TEST(ColumnStatsTest, MaxAbsChangeIgnoresNaN) {
  // The NaN row is skipped, leaving |1 - 0.5| = 0.5.
  EXPECT_EQ(max_abs_change(column({1.0, kNaN}), column({0.5, 0.0})), 0.5);
  EXPECT_EQ(max_abs_change(column({kNaN}), column({0.0})), 0.0);
  EXPECT_EQ(max_abs_change(column({-3.0, 1.0}), column({1.0, 1.0})), 4.0);
  // Only the new column's rows count.
  EXPECT_EQ(max_abs_change(column({1.0}), column({1.0, 100.0})), 0.0);
}

TEST(ColumnStatsTest, AllFinite) {
  EXPECT_TRUE(all_finite(Matrix(0, 3)));
  EXPECT_TRUE(all_finite(column({1.0, -2.0})));
  EXPECT_FALSE(all_finite(column({1.0, kNaN})));
  EXPECT_FALSE(all_finite(column({-kInf})));
  // Long columns are scanned in blocks; a bad entry anywhere counts.
  for (Eigen::Index at : {0, 511, 512, 1500, 2999}) {
    Matrix long_column = Matrix::Ones(3000, 1);
    EXPECT_TRUE(all_finite(long_column));
    // Even positions get NaN and odd ones infinity, so 0, 512 and 1500 test NaN and 511 and 2999
    // test infinity; a fresh matrix each pass holds a single bad entry.
    long_column(at, 0) = at % 2 == 0 ? kNaN : kInf;
    EXPECT_FALSE(all_finite(long_column)) << at;
  }
}

TEST(SelectionTest, PositiveRowsAndSelections) {
  const Matrix outcome = column({0.0, 3.0, -1.0, kNaN, 2.0});
  // Only strictly positive entries count: 0, -1 and NaN are all excluded.
  const IndexList positive = positive_outcome_indices(outcome);
  EXPECT_EQ(positive, (IndexList{1, 4}));
  EXPECT_EQ(select_elements(outcome, positive), column({3.0, 2.0}));
  // NaN maps to 0 in the indicator, like the non-positive entries.
  EXPECT_EQ(positive_indicator(outcome), column({0.0, 1.0, 0.0, 0.0, 1.0}));

  Matrix design(3, 2);
  design << 1, 10, 2, 20, 3, 30;
  Matrix expected(2, 2);
  expected << 3, 30, 1, 10;
  // Rows come out in index order, so {2, 0} reverses them and skips row 1.
  EXPECT_EQ(select_rows(design, {2, 0}), expected);
  EXPECT_EQ(gather_by_indices<std::uint64_t>({2, 0}, {7, 8, 9}), (std::vector<std::uint64_t>{9, 7}));
}

TEST(SelectionTest, ElementMapsAndFixedMatrices) {
  EXPECT_EQ(sigmoid(0.0), 0.5);
  EXPECT_EQ(map_elements(column({0.0, 1.0}), [](double x) { return std::exp(x); }), column({1.0, std::exp(1.0)}));
  EXPECT_EQ(unit_column(3), column({1.0, 1.0, 1.0}));
  EXPECT_EQ(identity(2, 3), (Matrix(2, 3) << 1, 0, 0, 0, 1, 0).finished());
  // With the intercept unpenalised the first diagonal entry is 0 and the rest carry the weight.
  EXPECT_EQ(penalty_matrix(3, true, 0.5).diagonal(), column({0.0, 0.5, 0.5}));
  EXPECT_EQ(penalty_matrix(3, false, 0.5).diagonal(), column({0.5, 0.5, 0.5}));
  // A sum of 1.5, the diagonal alone, shows there are no off-diagonal entries.
  EXPECT_EQ(penalty_matrix(3, false, 0.5).sum(), 1.5);
}

TEST(LinearSolveTest, SingularSystemsFail) {
  EXPECT_EQ(solve_linear_system(Matrix::Zero(2, 2), column({1.0, 2.0})).error(),
            ModelError(ModelError::Kind::LinearSolveFailed));
  // A zero right-hand side would give 0 / 0 in the back substitution.
  EXPECT_FALSE(solve_linear_system(Matrix::Zero(2, 2), column({0.0, 0.0})).has_value());
  Matrix rank_one(2, 2);
  rank_one << 1, 2, 2, 4;
  EXPECT_FALSE(solve_linear_system(rank_one, column({1.0, 1.0})).has_value());
  EXPECT_FALSE(invert_via_solve(rank_one).has_value());
  Matrix with_nan = Matrix::Identity(2, 2);
  with_nan(1, 0) = kNaN;
  // A NaN in the matrix also makes the solve fail rather than return NaNs.
  EXPECT_FALSE(solve_linear_system(with_nan, column({1.0, 1.0})).has_value());
}

TEST(LinearSolveTest, SolvesAndKeepsArguments) {
  Matrix b(3, 2);
  b << 1, 4, 2, 5, 3, 6;
  EXPECT_EQ(*solve_linear_system(Matrix::Identity(3, 3), b), b);

  Matrix a(3, 3);
  a << 4, 1, 0, 1, 3, 1, 0, 1, 2;
  const Matrix a_copy = a;
  const Matrix x = *solve_linear_system(a, b);
  // The solver leaves its matrix argument unchanged.
  EXPECT_EQ(a, a_copy);
  EXPECT_LT((a * x - b).cwiseAbs().maxCoeff(), 1e-14);
  EXPECT_LT((a * *invert_via_solve(a) - Matrix::Identity(3, 3)).cwiseAbs().maxCoeff(), 1e-15);

  // A nearly singular matrix returns the finite values of the factorisation.
  Matrix nearly(2, 2);
  nearly << 1, 1, 1, 1 + 1e-14;
  const auto near_solution = solve_linear_system(nearly, column({1.0, 2.0}));
  ASSERT_TRUE(near_solution.has_value());
  // The determinant is 1e-14, so the second unknown is (2 - 1) / 1e-14 = 1e14: huge but finite,
  // and returned rather than treated as singular.
  EXPECT_GT(std::abs((*near_solution)(1, 0)), 1e13);

  // An empty system still gives a solution with the right-hand side's two columns.
  EXPECT_EQ(solve_linear_system(Matrix(0, 0), Matrix(0, 2))->cols(), 2);
}

TEST(LinearSolveTest, SandwichCovariance) {
  Matrix a(2, 2);
  a << 3, 1, 0.5, 2;  // not symmetric, so A^-T matters
  Matrix m(2, 2);
  m << 2, 0.3, 0.3, 1;
  const Matrix a_inverse = a.inverse();
  const Matrix expected = a_inverse * m * a_inverse.transpose();
  EXPECT_LT((*sandwich_covariance(a, m) - expected).cwiseAbs().maxCoeff(), 1e-15);
  // A singular bread matrix makes the sandwich fail.
  EXPECT_FALSE(sandwich_covariance(Matrix::Zero(2, 2), m).has_value());
}

}  // namespace
}  // namespace hurdlekit

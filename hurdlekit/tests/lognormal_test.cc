/*
 * Tests fit_lognormal and lognormal_predict: the order in which invalid inputs are reported, that
 * weights and cluster labels leave the fit untouched, the smearing factor on small hand-built
 * outcomes, the ridge on a covariate that repeats the intercept, and that zero outcomes change no
 * bit of the fit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include "hurdlekit/lognormal.h"
#include "hurdlekit/matrix_ops.h"
#include "reference_support.h"

namespace hurdlekit {
namespace {

constexpr double kE = std::numbers::e;

// A fresh copy of the twenty-row tiny reference dataset on each call, with no weights or labels,
// so one case's spoiling never leaks into the next.
ModelInput tiny_input() {
  const testing::Dataset data = testing::generate_dataset(testing::reference_recipe("tiny"));
  return ModelInput{data.design, data.outcome, std::nullopt, std::nullopt};
}

LognormalError error_of(const LognormalResult<LognormalFit>& fit) {
  EXPECT_FALSE(fit.has_value());
  // Returns an EmptyDesign error instead of calling error() on a successful result; the failed
  // EXPECT_FALSE already marks that case.
  return fit ? LognormalError(LognormalError::Kind::EmptyDesign) : fit.error();
}

TEST(FitLognormalTest, ReportsTheFirstFailingCheck) {
  using Kind = LognormalError::Kind;
  struct Case {
    const char* name;
    std::function<void(ModelInput&)> spoil;
    LognormalError expected;
  };
  // Each case breaks the input in one or two ways; where two checks could fire, the expected kind
  // shows which one runs first.
  const std::vector<Case> cases = {
      {"no columns", [](ModelInput& in) { in.design = Matrix(20, 0); }, Kind::EmptyDesign},
      {"two outcome columns beat a row mismatch", [](ModelInput& in) { in.outcome = Matrix::Zero(3, 2); },
       Kind::OutcomeNotColumn},
      {"row mismatch", [](ModelInput& in) { in.outcome = in.outcome.topRows(9).eval(); },
       LognormalError::dimension_mismatch(20, 9)},
      {"NaN in the design", [](ModelInput& in) { in.design(0, 1) = std::nan(""); }, Kind::NonFiniteInput},
      {"infinite outcome", [](ModelInput& in) { in.outcome(0, 0) = std::numeric_limits<double>::infinity(); },
       Kind::NonFiniteInput},
      {"negative outcome beats a label mismatch",
       [](ModelInput& in) {
         in.outcome(1, 0) = -2.0;
         // Four labels against 20 rows fail on their own (next case), but the negative outcome is
         // reported first.
         in.cluster_labels = ClusterLabels(4, 0);
       },
       Kind::NegativeOutcome},
      {"label mismatch", [](ModelInput& in) { in.cluster_labels = ClusterLabels(4, 0); },
       LognormalError::cluster_labels_mismatch(4, 20)},
      {"only zeros", [](ModelInput& in) { in.outcome.setZero(); }, Kind::NoPositiveOutcomes},
      {"intercept column zero on the positive rows", [](ModelInput& in) { in.design.col(0).setZero(); },
       Kind::LinearSolveFailed},
  };
  for (const auto& c : cases) {
    ModelInput input = tiny_input();
    c.spoil(input);
    EXPECT_EQ(error_of(fit_lognormal(input)), c.expected) << c.name;
  }
}

TEST(FitLognormalTest, IgnoresWeightsAndLabelsOfTheRightLength) {
  ModelInput input = tiny_input();
  const auto plain = fit_lognormal(input);
  ASSERT_TRUE(plain.has_value());
  input.weights = Matrix::Constant(20, 1, 3.0);
  input.cluster_labels = ClusterLabels(20, 1);
  const auto other = fit_lognormal(input);
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->coefficients, plain->coefficients);
  EXPECT_EQ(other->smearing_factor, plain->smearing_factor);
  // No covariance, standard errors, cluster count or robust or clustered flag is set, even with
  // labels supplied.
  EXPECT_FALSE(other->covariance || other->std_errors || other->n_clusters);
  EXPECT_FALSE(other->robust || other->clustered);
}

TEST(FitLognormalTest, SmearingOfEToTheOneTwoThree) {
  Matrix y(4, 1);
  // The positive logs are 1, 2 and 3 with mean 2, so the residuals are -1, 0 and 1 and the
  // smearing factor is their mean exponential, about 1.362; the zero row enters neither.
  y << kE, 0.0, kE * kE, kE * kE * kE;
  const auto fit = fit_lognormal(ModelInput{Matrix::Ones(4, 1), y, std::nullopt, std::nullopt});
  ASSERT_TRUE(fit.has_value());
  // The intercept is unpenalised: b0 is the mean of the logarithms.
  EXPECT_NEAR(fit->coefficients(0, 0), 2.0, 1e-15);
  EXPECT_NEAR(fit->smearing_factor, (1.0 / kE + 1.0 + kE) / 3.0, 1e-15);
  const Matrix prediction = lognormal_predict(*fit, Matrix::Ones(2, 1));
  // An intercept-only row predicts exp(2) times the smearing factor, about 10.06.
  EXPECT_NEAR(prediction(1, 0), std::exp(2.0) * (1.0 / kE + 1.0 + kE) / 3.0, 1e-12);
}

TEST(FitLognormalTest, ExactFitHasSmearingOne) {
  Matrix y(3, 1);
  y << 5.0, 0.0, 5.0;
  const auto fit = fit_lognormal(ModelInput{Matrix::Ones(3, 1), y, std::nullopt, std::nullopt});
  ASSERT_TRUE(fit.has_value());
  // Both positive logs equal log 5, every residual is 0 and the smearing factor is exactly 1, so
  // the prediction equals exp(b0) to the bit.
  EXPECT_EQ(fit->smearing_factor, 1.0);
  EXPECT_EQ(lognormal_predict(*fit, Matrix::Ones(1, 1))(0, 0), std::exp(fit->coefficients(0, 0)));
}

TEST(FitLognormalTest, RidgeKeepsAConstantCovariateSolvable) {
  // Column 1 is 1 on every positive row, so without the ridge it would repeat the
  // intercept there.
  Matrix x(4, 2);
  x << 1, 1, 1, 0, 1, 1, 1, 1;
  Matrix y(4, 1);
  y << 2.0, 0.0, 4.0, 8.0;
  const auto fit = fit_lognormal(ModelInput{x, y, std::nullopt, std::nullopt});
  ASSERT_TRUE(fit.has_value());
  // The positive rows have logs log 2, log 4 and log 8 with mean log 4; the data fix only the sum
  // b0 + b1, the ridge decides the split, hence the loose bound.
  EXPECT_NEAR(fit->coefficients(0, 0) + fit->coefficients(1, 0), std::log(4.0), 1e-3);
}

// The rows with y = 0 add nothing to the fit, to the last bit: the fit is the
// one on the positive rows alone, for the column counts with their own kernel
// and for wider designs, with signed and fractional entries.
TEST(FitLognormalTest, ZeroRowsChangeNoBit) {
  for (const Eigen::Index p : {1, 4, 6, 7}) {
    SCOPED_TRACE(p);
    const Eigen::Index n = 3000;
    Matrix x(n, p);
    Matrix y(n, 1);
    std::vector<std::size_t> positive;
    for (Eigen::Index r = 0; r < n; ++r) {
      x(r, 0) = 1.0;
      // Covariates take eleven values from -1.5 to 2.2 in steps of 0.37, so entries are signed and
      // fractional.
      for (Eigen::Index j = 1; j < p; ++j) x(r, j) = static_cast<double>((r * (j + 3)) % 11) * 0.37 - 1.5;
      // Every third row (r % 3 == 1) has outcome 0, leaving 2000 positive rows out of 3000.
      y(r, 0) = r % 3 == 1 ? 0.0 : 10.0 + static_cast<double>((r * 7) % 23) * 1.3;
      if (y(r, 0) > 0.0) positive.push_back(static_cast<std::size_t>(r));
    }
    const auto all_rows = fit_lognormal(ModelInput{x, y, std::nullopt, std::nullopt});
    const auto positive_rows =
        fit_lognormal(ModelInput{select_rows(x, positive), select_elements(y, positive), std::nullopt, std::nullopt});
    ASSERT_TRUE(all_rows.has_value());
    ASSERT_TRUE(positive_rows.has_value());
    // EXPECT_EQ on matrices demands bitwise equality, not closeness.
    EXPECT_EQ(all_rows->coefficients, positive_rows->coefficients);
    EXPECT_EQ(all_rows->smearing_factor, positive_rows->smearing_factor);
  }
}

TEST(LognormalPredictTest, WrongWidthGivesNaN) {
  LognormalFit fit;
  fit.coefficients = Matrix::Ones(2, 1);
  // The fit has two coefficients but the design only one column.
  const Matrix prediction = lognormal_predict(fit, Matrix::Ones(3, 1));
  EXPECT_EQ(prediction.rows(), 3);
  // The width mismatch yields one row per design row, with NaN in the checked entry, rather than
  // an error.
  EXPECT_TRUE(std::isnan(prediction(0, 0)));
}

}  // namespace
}  // namespace hurdlekit

// The fits against R on the seeded datasets of tools/r-reference: glm and
// sandwich without penalty, a penalised IRLS in R for the ridge, and the
// ridge-stabilised log-normal model with smearing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "hurdlekit/hurdlekit.h"
#include "reference_support.h"

namespace hurdlekit {
namespace {

using testing::Dataset;
using testing::DatasetRecipe;

constexpr double kTolerance = 1e-8;

// In the collinear dataset the last column is twice column 2, so only the ridge
// of 1e-4 separates their coefficients: the penalised normal equations have a
// condition number near 1e9, and any two correct solvers agree on that split (and
// the covariances built on it) only to about 1e-6. Predictions, which depend on
// the identified combination alone, are still held to kTolerance.
constexpr double kCollinearSplitTolerance = 1e-5;

double tolerance_for(const std::string& key) {
  const bool split = key.ends_with("coefficients") || key.ends_with("covariance");
  return key.starts_with("collinear.") && split ? kCollinearSplitTolerance : kTolerance;
}

const Matrix& reference(const std::string& key) {
  const auto& values = testing::reference_values();
  const auto it = values.find(key);
  if (it == values.end()) throw std::runtime_error("no reference value " + key);
  return it->second;
}

// Largest |a - b| / |b| over the entries (|a - b| where b is 0).
double relative_difference(const Matrix& actual, const Matrix& expected) {
  double worst = 0.0;
  for (Eigen::Index k = 0; k < expected.size(); ++k) {
    const double scale = std::abs(expected.data()[k]);
    const double difference = std::abs(actual.data()[k] - expected.data()[k]);
    worst = std::max(worst, scale > 0.0 ? difference / scale : difference);
  }
  return worst;
}

// Largest |a_ij - b_ij| / sqrt(b_ii b_jj): covariances on the correlation scale,
// so near-zero off-diagonal entries are judged against their variances.
double covariance_difference(const Matrix& actual, const Matrix& expected) {
  double worst = 0.0;
  for (Eigen::Index j = 0; j < expected.cols(); ++j) {
    for (Eigen::Index i = 0; i < expected.rows(); ++i) {
      const double scale = std::sqrt(std::abs(expected(i, i) * expected(j, j)));
      worst = std::max(worst, std::abs(actual(i, j) - expected(i, j)) / scale);
    }
  }
  return worst;
}

void expect_close(const std::string& key, const Matrix& actual) {
  const double tolerance = tolerance_for(key);
  const Matrix& expected = reference(key);
  ASSERT_EQ(actual.rows(), expected.rows()) << key;
  ASSERT_EQ(actual.cols(), expected.cols()) << key;
  const bool is_covariance = key.ends_with("covariance");
  const double difference =
      is_covariance ? covariance_difference(actual, expected) : relative_difference(actual, expected);
  std::printf("r-reference %-55s %.3g\n", key.c_str(), difference);
  EXPECT_LE(difference, tolerance) << key << "\nactual:\n" << actual << "\nexpected:\n" << expected;
}

void expect_close(const std::string& key, double actual) { expect_close(key, Matrix::Constant(1, 1, actual)); }

// The design as the program fits it: near-constant columns pruned.
struct Prepared {
  Dataset data;
  Matrix design;
};

Prepared prepare(const std::string& name) {
  Prepared prepared{testing::generate_dataset(testing::reference_recipe(name)), {}};
  prepared.design = drop_constant_columns(prepared.data.design).design;
  return prepared;
}

Matrix counterfactual(Matrix design, double exposure) {
  design.col(1).setConstant(exposure);
  return design;
}

double mean_difference(const Matrix& exposed, const Matrix& unexposed) {
  double sum = 0.0;
  for (Eigen::Index r = 0; r < exposed.rows(); ++r) sum += exposed(r, 0) - unexposed(r, 0);
  return sum / static_cast<double>(exposed.rows());
}

// Options that converge to full precision; the logistic floor sits below every
// working weight of these data, as R has none.
TwoPartOptions tight_options(Penalty penalty) {
  TwoPartOptions options;
  options.penalty = penalty;
  options.max_iter = 200;
  options.tol = 1e-12;
  options.min_weight = 1e-15;
  return options;
}

void expect_two_part_matches(const std::string& prefix, const std::string& penalty_name, const Prepared& prepared,
                             const TwoPartOptions& options) {
  const Matrix& x = prepared.design;
  const Matrix& y = prepared.data.outcome;
  auto fit = fit_two_part(ModelInput{x, y, std::nullopt, std::nullopt}, options);
  ASSERT_TRUE(fit.has_value()) << fit.error();
  const std::string logistic = prefix + ".logistic." + penalty_name;
  const std::string gamma = prefix + ".gamma." + penalty_name;
  expect_close(logistic + ".coefficients", fit->logistic_coefficients);
  expect_close(gamma + ".coefficients", fit->gamma_coefficients);
  expect_close(logistic + ".model_covariance", fit->logistic_covariance);
  expect_close(gamma + ".model_covariance", fit->gamma_covariance);

  // The robust kinds at the same coefficients.
  TwoPartOptions robust = options;
  robust.robust = true;
  const Matrix d = positive_indicator(y);
  const Matrix w = unit_column(static_cast<std::size_t>(y.rows()));
  const IndexList positive = positive_outcome_indices(y);
  const Matrix x_positive = select_rows(x, positive);
  const Matrix y_positive = select_elements(y, positive);
  const Matrix w_positive = select_elements(w, positive);
  const ClusterLabels& labels = prepared.data.clusters;
  const ClusterLabels labels_positive = gather_by_indices(positive, labels);
  expect_close(logistic + ".hc0_covariance", *logistic_covariance(x, d, w, fit->logistic_coefficients, robust));
  expect_close(gamma + ".hc0_covariance",
               *gamma_covariance(x_positive, y_positive, w_positive, fit->gamma_coefficients, robust));
  expect_close(logistic + ".cluster_covariance",
               *logistic_cluster_covariance(x, d, w, fit->logistic_coefficients, labels, robust));
  expect_close(
      gamma + ".cluster_covariance",
      *gamma_cluster_covariance(x_positive, y_positive, w_positive, fit->gamma_coefficients, labels_positive, robust));

  const std::string predictions = prefix + ".two_part_" + penalty_name;
  const TwoPartPrediction exposed = two_part_predict(*fit, counterfactual(x, 1.0));
  const TwoPartPrediction unexposed = two_part_predict(*fit, counterfactual(x, 0.0));
  for (const auto& [arm, prediction] : {std::pair{1, &exposed}, std::pair{0, &unexposed}}) {
    Matrix first(5, 3);
    first << prediction->probability.topRows(5), prediction->conditional_mean.topRows(5),
        prediction->expected.topRows(5);
    expect_close(predictions + ".prediction_exposure_" + std::to_string(arm), first);
  }
  expect_close(predictions + ".mean_difference", mean_difference(exposed.expected, unexposed.expected));
}

class RReferenceTest : public ::testing::TestWithParam<std::string> {};

TEST_P(RReferenceTest, GeneratedDataMatchR) {
  const Dataset data = testing::generate_dataset(testing::reference_recipe(GetParam()));
  // R sums in extended precision; the values themselves must agree exactly.
  const Matrix column_sums = data.design.colwise().sum().transpose();
  EXPECT_LE(relative_difference(column_sums, reference(GetParam() + ".check.column_sums")), 1e-13);
  const Matrix& outcome = reference(GetParam() + ".check.outcome");
  EXPECT_LE(std::abs(data.outcome.sum() - outcome(0, 0)) / outcome(0, 0), 1e-13);
  EXPECT_EQ(static_cast<double>(positive_outcome_indices(data.outcome).size()), outcome(1, 0));
  EXPECT_EQ(data.outcome.maxCoeff(), outcome(2, 0));
}

TEST_P(RReferenceTest, UnpenalisedFitMatchesGlmAndSandwich) {
  if (GetParam() == "collinear") {
    // No unique fit: glm drops the aliased column, the library's singular
    // normal equations fail.
    const Prepared prepared = prepare(GetParam());
    auto fit = fit_two_part(ModelInput{prepared.design, prepared.data.outcome, std::nullopt, std::nullopt},
                            tight_options(Penalty::None{}));
    ASSERT_FALSE(fit.has_value());
    EXPECT_EQ(fit.error(), ModelError(ModelError::Kind::LinearSolveFailed));
    return;
  }
  expect_two_part_matches(GetParam(), "none", prepare(GetParam()), tight_options(Penalty::None{}));
}

TEST_P(RReferenceTest, RidgeFitMatchesPenalisedIrls) {
  expect_two_part_matches(GetParam(), "ridge", prepare(GetParam()), tight_options(Penalty::Ridge{1e-4, true}));
}

TEST_P(RReferenceTest, LognormalMatchesR) {
  const Prepared prepared = prepare(GetParam());
  auto fit = fit_lognormal(ModelInput{prepared.design, prepared.data.outcome, std::nullopt, std::nullopt});
  ASSERT_TRUE(fit.has_value()) << fit.error();
  const std::string prefix = GetParam() + ".lognormal";
  expect_close(prefix + ".coefficients", fit->coefficients);
  expect_close(prefix + ".smearing_factor", fit->smearing_factor);
  const Matrix exposed = lognormal_predict(*fit, counterfactual(prepared.design, 1.0));
  const Matrix unexposed = lognormal_predict(*fit, counterfactual(prepared.design, 0.0));
  expect_close(prefix + ".prediction_exposure_1", Matrix(exposed.topRows(5)));
  expect_close(prefix + ".prediction_exposure_0", Matrix(unexposed.topRows(5)));
  expect_close(prefix + ".mean_difference", mean_difference(exposed, unexposed));

  // Plain lm differs only by the fixed ridge of 1e-4, which moves a coefficient
  // by roughly 1e-4 / (positive rows x its covariate's variance): about 1e-4
  // relative at 13 positive rows, 1e-8 at 50,000.
  if (GetParam() != "collinear") {
    const double from_lm = relative_difference(fit->coefficients, reference(prefix + ".lm_coefficients"));
    std::printf("r-reference %-55s %.3g\n", (prefix + ".lm_coefficients").c_str(), from_lm);
    EXPECT_LE(from_lm, 1e-3);
  }
}

INSTANTIATE_TEST_SUITE_P(Datasets, RReferenceTest,
                         ::testing::Values("tiny", "heavy_tail", "rare_exposure", "near_separation", "constant_column",
                                           "collinear", "large"),
                         [](const ::testing::TestParamInfo<std::string>& param_info) { return param_info.param; });

}  // namespace
}  // namespace hurdlekit

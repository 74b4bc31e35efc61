/*
 * Checks fit_two_part and its weighted, unweighted and clustered variants against each other and
 * against hand-built results on the 20-row "tiny" dataset and the larger recipes. The cases cover
 * which validation error wins when an input has several faults, that weights and unit weights act
 * as expected, iteration limits, and that the covariances match the bread and sandwich formulas
 * computed here. Exact agreement goes through expect_same_fit or EXPECT_EQ; agreement that only
 * holds up to the order of additions uses small tolerances. Prediction, standard errors and the
 * elastic net's approach to the ridge are tested at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "hurdlekit/hurdlekit.h"
#include "reference_support.h"
#include "same_fit.h"

namespace hurdlekit {
namespace {

// Quiet NaN, poured into designs, weights and tolerances to trigger the non-finite paths.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The 20-row dataset of the R comparison: intercept, exposure, year, male.
ModelInput tiny_input() {
  // No weights and no cluster labels, so the plain unweighted fit is taken unless a test adds
  // them.
  const testing::Dataset data = testing::generate_dataset(testing::reference_recipe("tiny"));
  return ModelInput{data.design, data.outcome, std::nullopt, std::nullopt};
}

// If the fit unexpectedly succeeds, the EXPECT_FALSE records the failure and EmptyDesign is
// returned so a ModelError can still be compared; the caller's EXPECT_EQ then also fails unless
// EmptyDesign was expected.
ModelError error_of(const ModelResult<TwoPartFit>& fit) {
  EXPECT_FALSE(fit.has_value());
  return fit ? ModelError(ModelError::Kind::EmptyDesign) : fit.error();
}

// Each case puts two faults into a fresh tiny input; the expected error shows which check runs
// first. The order is: empty design, outcome shape, row counts, non-finite design then outcome,
// negative outcome, weight shape, non-finite weight, non-positive weight, label count.
TEST(FitTwoPartTest, ReportsTheFirstFailingCheck) {
  using Kind = ModelError::Kind;
  struct Case {
    const char* name;
    std::function<void(ModelInput&)> spoil;
    ModelError expected;
  };
  const std::vector<Case> cases = {
      {"no columns beats a bad outcome",
       [](ModelInput& in) {
         // A 20 by 0 design together with a 3 by 2 outcome: the empty design is reported before
         // the outcome shape.
         in.design = Matrix(20, 0);
         in.outcome = Matrix(3, 2);
       },
       Kind::EmptyDesign},
      {"outcome of two columns beats a row mismatch", [](ModelInput& in) { in.outcome = Matrix::Zero(5, 2); },
       Kind::OutcomeNotColumn},
      {"six rows, five outcomes and malformed weights",
       [](ModelInput& in) {
         // eval() copies the top rows before the assignment resizes the matrix, since the source
         // is part of the matrix being overwritten.
         in.design = in.design.topRows(6).eval();
         in.outcome = in.outcome.topRows(5).eval();
         in.weights = Matrix::Ones(6, 2);
       },
       ModelError::dimension_mismatch(6, 5)},
      {"NaN in the design beats a negative outcome",
       [](ModelInput& in) {
         in.design(3, 2) = kNaN;
         in.outcome(0, 0) = -1.0;
       },
       Kind::NonFiniteInput},
      {"infinite outcome", [](ModelInput& in) { in.outcome(4, 0) = std::numeric_limits<double>::infinity(); },
       Kind::NonFiniteInput},
      {"negative outcome beats bad weights",
       [](ModelInput& in) {
         in.outcome(0, 0) = -0.5;
         in.weights = Matrix::Ones(20, 2);
       },
       Kind::NegativeOutcome},
      {"weights of two columns", [](ModelInput& in) { in.weights = Matrix::Ones(20, 2); }, Kind::InvalidWeights},
      {"weights of 19 rows", [](ModelInput& in) { in.weights = Matrix::Ones(19, 1); }, Kind::InvalidWeights},
      {"NaN weight",
       [](ModelInput& in) {
         in.weights = Matrix::Ones(20, 1);
         (*in.weights)(2, 0) = kNaN;
       },
       Kind::NonFiniteInput},
      {"zero weight beats a label mismatch",
       [](ModelInput& in) {
         in.weights = Matrix::Ones(20, 1);
         (*in.weights)(2, 0) = 0.0;
         // Five labels for twenty rows would be a mismatch, but the zero weight is caught first.
         in.cluster_labels = ClusterLabels(5, 1);
       },
       Kind::NonPositiveWeight},
      {"19 labels for 20 rows: rows is the label count",
       [](ModelInput& in) { in.cluster_labels = ClusterLabels(19, 1); }, ModelError::dimension_mismatch(19, 20)},
  };
  // A fresh input for every case, so one case's faults never leak into the next.
  for (const auto& c : cases) {
    ModelInput input = tiny_input();
    c.spoil(input);
    EXPECT_EQ(error_of(fit_two_part(input, TwoPartOptions{})), c.expected) << c.name;
  }
}

// The direct entry points check in another order than fit_two_part and report the dimension pair
// the other way round.
TEST(FitTwoPartTest, VariantsValidateInTheirOwnOrder) {
  const ModelInput in = tiny_input();
  const Matrix x = in.design.topRows(6);
  const Matrix y = in.outcome.topRows(5);
  // fit_two_part_weighted checks the weight shape before the row counts, unlike the case in
  // ReportsTheFirstFailingCheck, where the 6-versus-5 mismatch wins over malformed weights.
  EXPECT_EQ(error_of(fit_two_part_weighted(x, y, Matrix::Ones(6, 2), {})),
            ModelError(ModelError::Kind::InvalidWeights));
  EXPECT_EQ(error_of(fit_two_part_weighted(x, y, Matrix::Ones(5, 1), {})), ModelError::dimension_mismatch(6, 5));
  // Five labels for six rows: the direct call reports rows = design rows.
  EXPECT_EQ(error_of(fit_two_part_clustered(x, in.outcome.topRows(6), Matrix::Ones(6, 1), ClusterLabels(5, 0), {})),
            ModelError::dimension_mismatch(6, 5));
  // Through ModelInput the label count (5) comes first and the design rows (6) second.
  ModelInput six{x, in.outcome.topRows(6), std::nullopt, ClusterLabels(5, 0)};
  EXPECT_EQ(error_of(fit_two_part(six, {})), ModelError::dimension_mismatch(5, 6));
}

TEST(FitTwoPartTest, UnitWeightsGiveTheUnweightedFit) {
  ModelInput input = tiny_input();
  const auto unweighted = fit_two_part(input, TwoPartOptions{});
  ASSERT_TRUE(unweighted.has_value());
  // Unit weights passed to the weighted entry point must give exactly the unweighted fit.
  testing::expect_same_fit(*unweighted, *fit_two_part_weighted(input.design, input.outcome, Matrix::Ones(20, 1), {}));
  input.weights = Matrix::Ones(20, 1);
  testing::expect_same_fit(*unweighted, *fit_two_part(input, TwoPartOptions{}));
  // Without labels no cluster count is reported.
  EXPECT_FALSE(unweighted->n_clusters.has_value());
  // The standard errors are exactly what standard_errors gives for the stored covariance.
  EXPECT_EQ(unweighted->logistic_std_errors, standard_errors(unweighted->logistic_covariance));
}

// Weight 2 on a row must match fitting that row twice; the two differ only in the order of
// additions, so they are compared with a small tolerance.
TEST(FitTwoPartTest, WeightTwoActsAsARepeatedRow) {
  const ModelInput input = tiny_input();
  Matrix weights = Matrix::Ones(20, 1);
  Matrix design(25, 4);
  Matrix outcome(25, 1);
  design.topRows(20) = input.design;
  outcome.topRows(20) = input.outcome;
  for (int k = 0; k < 5; ++k) {  // rows 0, 3, 6, 9, 12 count twice
    weights(3 * k, 0) = 2.0;
    design.row(20 + k) = input.design.row(3 * k);
    outcome(20 + k, 0) = input.outcome(3 * k, 0);
  }
  TwoPartOptions options;
  // A tight tolerance so both fits run close to the optimum and the 1e-10 comparisons are not
  // swamped by convergence error.
  options.tol = 1e-12;
  const auto weighted = fit_two_part_weighted(input.design, input.outcome, weights, options);
  const auto repeated = fit_two_part_unweighted(design, outcome, options);
  ASSERT_TRUE(weighted.has_value() && repeated.has_value());
  EXPECT_LT((weighted->logistic_coefficients - repeated->logistic_coefficients).cwiseAbs().maxCoeff(), 1e-10);
  EXPECT_LT((weighted->gamma_coefficients - repeated->gamma_coefficients).cwiseAbs().maxCoeff(), 1e-10);
  EXPECT_LT((weighted->logistic_covariance - repeated->logistic_covariance).cwiseAbs().maxCoeff(), 1e-10);
  EXPECT_LT((weighted->gamma_covariance - repeated->gamma_covariance).cwiseAbs().maxCoeff(), 1e-10);
}

TEST(FitTwoPartTest, WithoutPositiveOutcomesTheParticipationPartFailsFirst) {
  ModelInput input = tiny_input();
  input.outcome.setZero();
  // The logistic coefficients run off to minus infinity and never settle.
  EXPECT_EQ(error_of(fit_two_part(input, TwoPartOptions{})), ModelError(ModelError::Kind::NotConverged));
  // A tolerance of 1e300 lets the logistic part stop after its first step, so the cost part's
  // NoPositiveOutcome comes out.
  TwoPartOptions settles_at_once;
  settles_at_once.tol = 1e300;
  EXPECT_EQ(error_of(fit_two_part(input, settles_at_once)), ModelError(ModelError::Kind::NoPositiveOutcome));
}

TEST(FitTwoPartTest, IterationLimits) {
  const ModelInput input = tiny_input();
  TwoPartOptions options;
  options.max_iter = 0;
  // Zero steps and a single step are both too few for the tiny dataset.
  EXPECT_EQ(error_of(fit_two_part(input, options)), ModelError(ModelError::Kind::NotConverged));
  options.max_iter = 1;
  EXPECT_EQ(error_of(fit_two_part(input, options)), ModelError(ModelError::Kind::NotConverged));

  // A part may use every allowed step and still converge on the last one.
  const auto fit = fit_two_part(input, TwoPartOptions{});
  ASSERT_TRUE(fit.has_value());
  // The larger of the two parts' iteration counts is the smallest limit under which both converge;
  // one step fewer must fail.
  options.max_iter = std::max(fit->logistic_iterations, fit->gamma_iterations);
  EXPECT_TRUE(fit_two_part(input, options).has_value());
  options.max_iter -= 1;
  EXPECT_FALSE(fit_two_part(input, options).has_value());

  // Intercept only, half the rows positive: the first logistic step from zero
  // and the first gamma step from the log of the mean both stay put.
  Matrix y(4, 1);
  y << 0.0, 3.0, 0.0, 5.0;
  options.max_iter = 1;
  // Positives 3 and 5 have mean 4, and half the rows are positive, which matches the logistic
  // probability 0.5 at coefficient zero; so one step reaches convergence with the coefficients
  // unchanged.
  const auto one_step = fit_two_part_unweighted(Matrix::Ones(4, 1), y, options);
  ASSERT_TRUE(one_step.has_value()) << one_step.error();
  EXPECT_EQ(one_step->logistic_iterations, 1u);
  EXPECT_EQ(one_step->gamma_iterations, 1u);
  EXPECT_EQ(one_step->logistic_coefficients(0, 0), 0.0);
  // log(4) is the log of the mean of the positive outcomes, (3 + 5) / 2.
  EXPECT_NEAR(one_step->gamma_coefficients(0, 0), std::log(4.0), 1e-15);
}

TEST(FitTwoPartTest, NaNToleranceNeverConverges) {
  TwoPartOptions options;
  options.tol = kNaN;
  // Any comparison with NaN is false, so no step meets the tolerance and the fit ends
  // NotConverged.
  EXPECT_EQ(error_of(fit_two_part(tiny_input(), options)), ModelError(ModelError::Kind::NotConverged));
}

// fit_two_part reads unit weights and the participation indicator without
// storing them, and takes the cost part's bread from its last step; the parts on
// their own, given the stored columns, must give the same values to the last bit.
TEST(FitTwoPartTest, AgreesWithThePartsOnStoredColumns) {
  // "large" has two chunks, the second one partial; the elastic net's
  // coordinate descent takes the smaller "heavy_tail".
  struct Case {
    const char* dataset;
    Penalty penalty;
    bool robust;
  };
  const std::vector<Case> cases = {{"large", Penalty::None{}, false},
                                   {"large", Penalty::Ridge{1e-4, true}, true},
                                   {"large", Penalty::PriorScale{2.0, false}, false},
                                   {"heavy_tail", Penalty::ElasticNet{1e-3, 0.5, true}, true}};
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const testing::Dataset data = testing::generate_dataset(testing::reference_recipe(cases[k].dataset));
    const Matrix& x = data.design;
    Matrix w(x.rows(), 1);
    // The weights cycle over 0.5, 0.75, 1.0, ..., 2.0; for example, r = 6 gives 0.5 + 6 / 4 = 2.0.
    for (Eigen::Index r = 0; r < x.rows(); ++r) w(r, 0) = 0.5 + static_cast<double>(r % 7) / 4.0;
    for (const bool weighted : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "case " << k << " weighted " << weighted);
      TwoPartOptions options;
      options.penalty = cases[k].penalty;
      options.robust = cases[k].robust;
      ModelInput input{x, data.outcome, std::nullopt, std::nullopt};
      if (weighted) input.weights = w;
      const auto fit = fit_two_part(input, options);
      ASSERT_TRUE(fit.has_value());

      // The parts are given the stored unit column when fit_two_part has no weights, which is the
      // column it does not store.
      const Matrix prior = weighted ? w : unit_column(static_cast<std::size_t>(x.rows()));
      const Matrix d = positive_indicator(data.outcome);
      const IndexList positive = positive_outcome_indices(data.outcome);
      const Matrix x_positive = select_rows(x, positive);
      const Matrix y_positive = select_elements(data.outcome, positive);
      const Matrix w_positive = select_elements(prior, positive);
      // Both parts are fitted on their own with the same options; the logistic part uses every
      // row, the gamma part only the positive rows.
      const auto logistic = fit_logistic_irls(x, d, prior, options);
      const auto gamma = fit_gamma_log_irls(x_positive, y_positive, w_positive, options);
      ASSERT_TRUE(logistic.has_value());
      ASSERT_TRUE(gamma.has_value());
      EXPECT_EQ(fit->logistic_coefficients, logistic->coefficients);
      EXPECT_EQ(fit->gamma_coefficients, gamma->coefficients);
      EXPECT_EQ(fit->logistic_iterations, logistic->iterations);
      EXPECT_EQ(fit->gamma_iterations, gamma->iterations);
      // The covariances are rebuilt from the final coefficients and must match the fit's
      // covariances exactly.
      EXPECT_EQ(fit->logistic_covariance, *logistic_covariance(x, d, prior, logistic->coefficients, options));
      EXPECT_EQ(fit->gamma_covariance,
                *gamma_covariance(x_positive, y_positive, w_positive, gamma->coefficients, options));
    }
  }
}

TEST(FitTwoPartTest, ClusteredFits) {
  ModelInput input = tiny_input();
  const Matrix w = Matrix::Ones(20, 1);
  // Label 5 sits on rows with zero cost only; it still counts as a cluster.
  ClusterLabels labels(20, 7);
  // Odd rows keep label 7 and even rows get 9; the first zero-outcome row below then gets 5,
  // giving three labels.
  for (int r = 0; r < 20; r += 2) labels[static_cast<std::size_t>(r)] = 9;
  for (int r = 0; r < 20; ++r) {
    if (input.outcome(r, 0) == 0.0) {
      labels[static_cast<std::size_t>(r)] = 5;
      break;
    }
  }

  TwoPartOptions options;
  // Without robust the labels have no effect: the fit equals the weighted one and is not marked
  // clustered.
  const auto plain = fit_two_part_clustered(input.design, input.outcome, w, labels, options);
  ASSERT_TRUE(plain.has_value());
  testing::expect_same_fit(*plain, *fit_two_part_weighted(input.design, input.outcome, w, options));
  EXPECT_FALSE(plain->clustered);

  options.robust = true;
  input.cluster_labels = labels;
  const auto clustered = fit_two_part(input, options);
  ASSERT_TRUE(clustered.has_value());
  EXPECT_TRUE(clustered->robust);
  EXPECT_TRUE(clustered->clustered);
  // Label 5 is counted even though the cost part never sees its row.
  EXPECT_EQ(clustered->n_clusters, std::optional<std::size_t>(3));
  EXPECT_EQ(clustered->logistic_std_errors, standard_errors(clustered->logistic_covariance));

  // One label per row is the HC0 sandwich, up to the order of additions.
  ClusterLabels own(20);
  // Labels 1000 to 1019, one per row, so each cluster holds a single score.
  for (std::size_t r = 0; r < 20; ++r) own[r] = 1000 + r;
  input.cluster_labels = own;
  const auto per_row = fit_two_part(input, options);
  // Dropping the labels with robust still set gives the per-row HC0 sandwich.
  input.cluster_labels.reset();
  const auto hc0 = fit_two_part(input, options);
  ASSERT_TRUE(per_row.has_value() && hc0.has_value());
  EXPECT_FALSE(hc0->clustered);
  EXPECT_TRUE(hc0->robust);
  EXPECT_EQ(per_row->n_clusters, std::optional<std::size_t>(20));
  EXPECT_LT((per_row->logistic_covariance - hc0->logistic_covariance).cwiseAbs().maxCoeff(), 1e-13);
  EXPECT_LT((per_row->gamma_covariance - hc0->gamma_covariance).cwiseAbs().maxCoeff(), 1e-13);
}

TEST(CovarianceTest, SingleClusterMeatHasRankOne) {
  const ModelInput input = tiny_input();
  TwoPartOptions options;
  options.robust = true;
  const auto fit = fit_two_part(input, options);
  ASSERT_TRUE(fit.has_value());
  const Matrix d = positive_indicator(input.outcome);
  // All 20 rows share label 4, so the meat is one outer product of a single summed score, which
  // has rank at most one.
  const auto v = logistic_cluster_covariance(input.design, d, Matrix::Ones(20, 1), fit->logistic_coefficients,
                                             ClusterLabels(20, 4), options);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(Eigen::FullPivLU<Matrix>(*v).rank(), 1);
}

TEST(CovarianceTest, ModelBasedIsTheInversePenalisedBread) {
  const ModelInput input = tiny_input();
  TwoPartOptions options;
  options.penalty = Penalty::Ridge{1e-4, true};
  const auto fit = fit_two_part(input, options);
  ASSERT_TRUE(fit.has_value());
  const Matrix eta = input.design * fit->logistic_coefficients;
  Matrix weight(20, 1);
  for (int r = 0; r < 20; ++r) {
    const double mu = sigmoid(eta(r, 0));
    // The working weight mu(1 - mu), floored at min_weight, as used for the logistic bread.
    weight(r, 0) = std::max((1.0 - mu) * mu, options.min_weight);
  }
  // Inverting the covariance recovers the penalty on the diagonal, none on (0, 0).
  const Matrix added = *invert_via_solve(fit->logistic_covariance) - weighted_cross_product(input.design, weight);
  EXPECT_NEAR(added(0, 0), 0.0, 1e-10);
  // The ridge of 1e-4 sits on every diagonal entry except the intercept's, as the true flag leaves
  // (0, 0) unpenalised.
  for (int j = 1; j < 4; ++j) EXPECT_NEAR(added(j, j), 1e-4, 1e-10);

  // The gamma bread is the plain cross product of the positive rows.
  const IndexList positive = positive_outcome_indices(input.outcome);
  const Matrix x_positive = select_rows(input.design, positive);
  // With a log link the gamma part's working weight is one per row, so its bread is X'X of the
  // positive rows plus the same penalty.
  Matrix bread = x_positive.transpose() * x_positive + penalty_matrix(4, true, 1e-4);
  EXPECT_LT((fit->gamma_covariance - bread.inverse()).cwiseAbs().maxCoeff(), 1e-12);
}

TEST(CovarianceTest, Hc0MeatOfUnitWeights) {
  const ModelInput input = tiny_input();
  TwoPartOptions options;
  options.robust = true;
  const auto fit = fit_two_part(input, options);
  ASSERT_TRUE(fit.has_value());
  const IndexList positive = positive_outcome_indices(input.outcome);
  const Matrix x = select_rows(input.design, positive);
  const Matrix y = select_elements(input.outcome, positive);
  const Matrix mu = map_elements(Matrix(x * fit->gamma_coefficients), [](double e) { return std::exp(e); });
  Matrix meat = Matrix::Zero(4, 4);
  for (Eigen::Index r = 0; r < x.rows(); ++r) {
    // A relative residual, (y - mu) / mu; for example, y = 150 and mu = 100 give u = 0.5.
    const double u = (y(r, 0) - mu(r, 0)) / mu(r, 0);
    meat += u * u * x.row(r).transpose() * x.row(r);
  }
  const Matrix bread_inverse = (x.transpose() * x).inverse();
  // No penalty here, so the sandwich is the inverse of X'X around the meat on both sides.
  EXPECT_LT((fit->gamma_covariance - bread_inverse * meat * bread_inverse).cwiseAbs().maxCoeff(), 1e-12);
}

TEST(CovarianceTest, StandardErrors) {
  Matrix v(2, 3);
  v << 4.0, 1.0, 7.0,  //
      1.0, -1e-18, 7.0;
  // Only the diagonal of the 2 by 3 matrix is read: 4 gives 2, and a tiny negative variance gives
  // 0 instead of NaN.
  EXPECT_EQ(standard_errors(v), (Matrix(2, 1) << 2.0, 0.0).finished());
  // A NaN variance also gives a zero standard error.
  EXPECT_EQ(standard_errors(Matrix::Constant(1, 1, kNaN))(0, 0), 0.0);
}

TEST(TwoPartPredictTest, RowOfZerosAndWrongWidth) {
  TwoPartFit fit;
  fit.logistic_coefficients = (Matrix(2, 1) << 0.3, -1.2).finished();
  fit.gamma_coefficients = (Matrix(2, 1) << 5.0, 0.5).finished();
  const TwoPartPrediction zero = two_part_predict(fit, Matrix::Zero(1, 2));
  // A zero row gives linear predictors of 0: probability 1 / (1 + 1) = 0.5, conditional mean
  // exp(0) = 1, and expected value 0.5.
  EXPECT_EQ(zero.probability(0, 0), 0.5);
  EXPECT_EQ(zero.conditional_mean(0, 0), 1.0);
  EXPECT_EQ(zero.expected(0, 0), 0.5);

  const TwoPartPrediction row = two_part_predict(fit, (Matrix(1, 2) << 1.0, 1.0).finished());
  // The logistic linear predictor is 0.3 - 1.2 = -0.9, so the probability is 1 / (1 + e^0.9); the
  // gamma one is 5 + 0.5 = 5.5.
  EXPECT_DOUBLE_EQ(row.probability(0, 0), 1.0 / (std::exp(0.9) + 1.0));
  EXPECT_DOUBLE_EQ(row.conditional_mean(0, 0), std::exp(5.5));
  EXPECT_EQ(row.expected(0, 0), row.probability(0, 0) * row.conditional_mean(0, 0));

  // Four columns against two coefficients: the output still has one row per input row, filled with
  // NaN.
  const TwoPartPrediction wrong = two_part_predict(fit, Matrix::Zero(3, 4));
  EXPECT_EQ(wrong.expected.rows(), 3);
  EXPECT_TRUE(std::isnan(wrong.expected(2, 0)));
}

TEST(FitTwoPartTest, ElasticNetPathApproachesTheRidge) {
  const ModelInput input = tiny_input();
  TwoPartOptions ridge;
  ridge.penalty = Penalty::Ridge{1e-2, true};
  TwoPartOptions net;
  // An elastic net with mixing 0 is all ridge at the same strength, so only the route to the
  // optimum differs; hence the 1e-4 tolerance rather than exact equality.
  net.penalty = Penalty::ElasticNet{1e-2, 0.0, true};
  const auto a = fit_two_part(input, ridge);
  const auto b = fit_two_part(input, net);
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_LT((a->logistic_coefficients - b->logistic_coefficients).cwiseAbs().maxCoeff(), 1e-4);
  EXPECT_LT((a->gamma_coefficients - b->gamma_coefficients).cwiseAbs().maxCoeff(), 1e-4);
  // Only the ridge share enters the bread.
  EXPECT_LT((a->logistic_covariance - b->logistic_covariance).cwiseAbs().maxCoeff(), 1e-4);
}

}  // namespace
}  // namespace hurdlekit

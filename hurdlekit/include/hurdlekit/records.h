// The records that cross the library's boundary: model input, options with the
// penalty choice, and the fit and prediction results.
#pragma once

#include <cstddef>
#include <optional>
#include <variant>

#include "hurdlekit/matrix.h"

namespace hurdlekit {

// Input of every fit. Column 0 of the design is the intercept by convention: the
// penalty's intercept rule and the gamma start value act on coefficient 0.
struct ModelInput {
  Matrix design;                                // n x p
  Matrix outcome;                               // n x 1, finite and not negative
  std::optional<Matrix> weights;                // n x 1 prior weights; absent = unit weights
  std::optional<ClusterLabels> cluster_labels;  // one per row, for cluster-robust covariances
};

// Penalty of the least-squares steps; the variant index is the fixed tag order.
struct Penalty {
  struct None {};
  struct Ridge {
    double lambda = 0.0;
    bool intercept_unpenalized = false;
  };
  struct ElasticNet {
    double lambda = 0.0;
    double alpha = 0.0;
    bool intercept_unpenalized = false;
  };
  struct PriorScale {
    double scale = 1.0;
    bool intercept_unpenalized = false;
  };

  std::variant<None, Ridge, ElasticNet, PriorScale> choice;

  Penalty() = default;
  Penalty(None value) : choice(value) {}        // NOLINT(google-explicit-constructor)
  Penalty(Ridge value) : choice(value) {}       // NOLINT(google-explicit-constructor)
  Penalty(ElasticNet value) : choice(value) {}  // NOLINT(google-explicit-constructor)
  Penalty(PriorScale value) : choice(value) {}  // NOLINT(google-explicit-constructor)

  // Weight of the squared-coefficient term; applied only when greater than 0
  // (a NaN weight is not applied). ElasticNet contributes its ridge share.
  double l2_weight() const;
  // Weight of the absolute-coefficient term (ElasticNet only).
  double l1_weight() const;
  // Whether coefficient 0 stays out of the penalty (false for None).
  bool intercept_unpenalized() const;
};

struct TwoPartOptions {
  Penalty penalty;
  std::size_t max_iter = 50;  // largest number of IRLS steps per part
  double tol = 1e-6;          // converged when the largest coefficient change is below
  double min_weight = 1e-6;   // floor of the logistic variance in the working weights
  bool robust = false;        // sandwich or cluster-robust covariances
};

// Result of one IRLS fit.
struct GlmFit {
  Matrix coefficients;         // p x 1
  std::size_t iterations = 0;  // least-squares steps, the converging one included
};

struct TwoPartFit {
  Matrix logistic_coefficients;  // p x 1, logit of P(y > 0)
  Matrix gamma_coefficients;     // p x 1, log of E(y | y > 0)
  Matrix logistic_covariance;    // p x p
  Matrix gamma_covariance;       // p x p
  Matrix logistic_std_errors;    // p x 1
  Matrix gamma_std_errors;       // p x 1
  std::size_t logistic_iterations = 0;
  std::size_t gamma_iterations = 0;
  bool robust = false;
  bool clustered = false;                 // both covariances are cluster-robust
  std::optional<std::size_t> n_clusters;  // present exactly when clustered
};

struct TwoPartPrediction {
  Matrix probability;       // k x 1
  Matrix conditional_mean;  // k x 1
  Matrix expected;          // k x 1
};

struct LognormalFit {
  Matrix coefficients;  // p x 1, regression of ln y over the rows with y > 0
  double smearing_factor = 1.0;
  std::optional<Matrix> covariance;  // never filled by fit_lognormal
  std::optional<Matrix> std_errors;  // never filled by fit_lognormal
  std::optional<std::size_t> n_clusters;
  bool robust = false;
  bool clustered = false;
};

}  // namespace hurdlekit

// Model-based, HC0 sandwich and cluster-robust covariances of the two parts.
// Each part supplies its working weight W_r (the bread) and score residual u_r
// (the meat) at the fitted coefficients; the rest is shared.
#include "hurdlekit/covariance.h"

#include <cmath>
#include <unordered_map>
#include <variant>
#include <vector>

#include "hurdlekit/matrix_ops.h"
#include "models/two_part/normal_equations.h"

namespace hurdlekit {
namespace {

struct PartTerms {
  Eigen::VectorXd weight;    // W
  Eigen::VectorXd residual;  // u
};

PartTerms logistic_terms(const Matrix& x, const Matrix& d, const Matrix& w, const Matrix& coefficients,
                         double min_weight) {
  const Eigen::VectorXd eta = x * coefficients;
  PartTerms terms{Eigen::VectorXd(x.rows()), Eigen::VectorXd(x.rows())};
  for (Eigen::Index r = 0; r < x.rows(); ++r) {
    const double mu = 1.0 / (std::exp(-eta[r]) + 1.0);
    const double variance = (1.0 - mu) * mu;
    // max(variance, min_weight), a NaN variance taking min_weight.
    terms.weight[r] = (variance > min_weight ? variance : min_weight) * w(r, 0);
    terms.residual[r] = (d(r, 0) - mu) * w(r, 0);
  }
  return terms;
}

PartTerms gamma_terms(const Matrix& x, const Matrix& y, const Matrix& w, const Matrix& coefficients) {
  const Eigen::VectorXd eta = x * coefficients;
  PartTerms terms{Eigen::VectorXd(x.rows()), Eigen::VectorXd(x.rows())};
  for (Eigen::Index r = 0; r < x.rows(); ++r) {
    const double mu = std::exp(eta[r]);
    terms.weight[r] = w(r, 0);
    terms.residual[r] = (y(r, 0) - mu) / mu * w(r, 0);
  }
  return terms;
}

// A = X^T diag(W) X plus the ridge of the options' L2 weight when that is above 0.
Matrix bread(const Matrix& x, const Eigen::VectorXd& weight, const TwoPartOptions& options) {
  Matrix a(x.cols(), x.cols());
  std::vector<double> scratch;
  detail::accumulate_normal_equations<false>(
      x, [&](Eigen::Index r) { return detail::RowTerms{weight[r], 0.0}; }, a, nullptr, scratch);
  const double l2 = options.penalty.l2_weight();
  if (!std::holds_alternative<Penalty::None>(options.penalty.choice) && l2 > 0.0) {
    a += penalty_matrix(static_cast<std::size_t>(x.cols()), options.penalty.intercept_unpenalized(), l2);
  }
  return a;
}

// M_ij = sum_r (X_ri X_rj) u_r^2, rows in order.
Matrix row_meat(const Matrix& x, const Eigen::VectorXd& residual) {
  const Eigen::Index p = x.cols();
  Matrix m = Matrix::Zero(p, p);
  for (Eigen::Index r = 0; r < x.rows(); ++r) {
    const double squared = residual[r] * residual[r];
    for (Eigen::Index j = 0; j < p; ++j) {
      for (Eigen::Index i = 0; i < p; ++i) m(i, j) += (x(r, i) * x(r, j)) * squared;
    }
  }
  return m;
}

// M = sum over clusters of s s^T with s the cluster's sum of X_r u_r. Clusters
// are added in order of first appearance, so the result does not vary between runs.
Matrix cluster_meat(const Matrix& x, const Eigen::VectorXd& residual, const ClusterLabels& labels) {
  const Eigen::Index p = x.cols();
  std::unordered_map<std::uint64_t, Eigen::Index> slot_of;
  std::vector<double> sums;  // p per cluster, in first-appearance order
  for (Eigen::Index r = 0; r < x.rows(); ++r) {
    const auto [it, inserted] = slot_of.try_emplace(labels[static_cast<std::size_t>(r)],
                                                    static_cast<Eigen::Index>(slot_of.size()));
    if (inserted) sums.resize(sums.size() + static_cast<std::size_t>(p), 0.0);
    double* sum = sums.data() + it->second * p;
    for (Eigen::Index i = 0; i < p; ++i) sum[i] += x(r, i) * residual[r];
  }
  Matrix m = Matrix::Zero(p, p);
  for (std::size_t start = 0; start < sums.size(); start += static_cast<std::size_t>(p)) {
    const double* sum = sums.data() + start;
    for (Eigen::Index j = 0; j < p; ++j) {
      for (Eigen::Index i = 0; i < p; ++i) m(i, j) += sum[i] * sum[j];
    }
  }
  return m;
}

ModelResult<Matrix> covariance_of(const Matrix& x, const PartTerms& terms, const TwoPartOptions& options) {
  const Matrix a = bread(x, terms.weight, options);
  if (!options.robust) return invert_via_solve(a);
  return sandwich_covariance(a, row_meat(x, terms.residual));
}

ModelResult<Matrix> cluster_covariance_of(const Matrix& x, const PartTerms& terms, const ClusterLabels& labels,
                                          const TwoPartOptions& options) {
  return sandwich_covariance(bread(x, terms.weight, options), cluster_meat(x, terms.residual, labels));
}

}  // namespace

ModelResult<Matrix> logistic_covariance(const Matrix& x, const Matrix& d, const Matrix& w,
                                        const Matrix& coefficients, const TwoPartOptions& options) {
  return covariance_of(x, logistic_terms(x, d, w, coefficients, options.min_weight), options);
}

ModelResult<Matrix> gamma_covariance(const Matrix& x_positive, const Matrix& y_positive, const Matrix& w_positive,
                                     const Matrix& coefficients, const TwoPartOptions& options) {
  return covariance_of(x_positive, gamma_terms(x_positive, y_positive, w_positive, coefficients), options);
}

ModelResult<Matrix> logistic_cluster_covariance(const Matrix& x, const Matrix& d, const Matrix& w,
                                                const Matrix& coefficients, const ClusterLabels& labels,
                                                const TwoPartOptions& options) {
  return cluster_covariance_of(x, logistic_terms(x, d, w, coefficients, options.min_weight), labels, options);
}

ModelResult<Matrix> gamma_cluster_covariance(const Matrix& x_positive, const Matrix& y_positive,
                                             const Matrix& w_positive, const Matrix& coefficients,
                                             const ClusterLabels& labels_positive, const TwoPartOptions& options) {
  return cluster_covariance_of(x_positive, gamma_terms(x_positive, y_positive, w_positive, coefficients),
                               labels_positive, options);
}

Matrix standard_errors(const Matrix& covariance) {
  const Eigen::Index k = std::min(covariance.rows(), covariance.cols());
  Matrix se(k, 1);
  for (Eigen::Index j = 0; j < k; ++j) {
    const double v = covariance(j, j);
    se(j, 0) = v > 0.0 ? std::sqrt(v) : 0.0;  // negative and NaN give 0
  }
  return se;
}

}  // namespace hurdlekit

// Model-based, HC0 sandwich and cluster-robust covariances of the two parts.
// Each part supplies its working weight W_r (the bread) and score residual u_r
// (the meat) at the fitted coefficients, computed row by row as the passes need
// them; the rest is shared.
#include "hurdlekit/covariance.h"

#include <array>
#include <cmath>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "hurdlekit/matrix_ops.h"
#include "models/two_part/normal_equations.h"
#include "models/two_part/part_fits.h"
#include "models/two_part/pattern_sums.h"
#include "models/two_part/row_patterns.h"

namespace hurdlekit {
namespace {

// The participation part: W_r = max(mu (1 - mu), min_weight) w_r, a NaN variance
// taking min_weight, and u_r = (d_r - mu) w_r, with mu from eta_r = x_r b.
template <class Indicator, class Prior>
struct LogisticRows {
  Eigen::VectorXd coefficients;
  Indicator indicator;
  Prior prior;
  double min_weight;

  static double mean(double eta) { return 1.0 / (std::exp(-eta) + 1.0); }
  double weight(double eta, Eigen::Index r) const {
    const double mu = mean(eta);
    const double variance = (1.0 - mu) * mu;
    return (variance > min_weight ? variance : min_weight) * prior[r];
  }
  double residual(double eta, Eigen::Index r) const { return (indicator[r] - mean(eta)) * prior[r]; }
};

// The cost part: W_r = w_r and u_r = (y_r - mu) / mu w_r, mu = exp(eta_r).
template <class Prior>
struct GammaRows {
  Eigen::VectorXd coefficients;
  const double* cost;
  Prior prior;

  static constexpr bool kWeightOfEta = false;
  double weight(double, Eigen::Index r) const { return prior[r]; }
  double residual(double eta, Eigen::Index r) const {
    const double mu = std::exp(eta);
    return (cost[r] - mu) / mu * prior[r];
  }
};

// Whether the rows' working weights depend on X b.
template <class Rows>
constexpr bool weight_of_eta() {
  if constexpr (requires { Rows::kWeightOfEta; }) {
    return Rows::kWeightOfEta;
  } else {
    return true;
  }
}

// A += the ridge of the options' L2 weight when that is above 0.
void add_ridge(Matrix& a, const TwoPartOptions& options) {
  const double l2 = options.penalty.l2_weight();
  if (!std::holds_alternative<Penalty::None>(options.penalty.choice) && l2 > 0.0) {
    a += penalty_matrix(static_cast<std::size_t>(a.cols()), options.penalty.intercept_unpenalized(), l2);
  }
}

// A = X^T diag(W) X plus the ridge, in one pass over the rows.
template <class Rows>
Matrix bread(const Matrix& x, const Rows& rows, const TwoPartOptions& options) {
  Matrix a(x.cols(), x.cols());
  std::vector<double> scratch;
  auto block_terms = [&](Eigen::Index start, Eigen::Index count, double* weight, double*) {
    if constexpr (weight_of_eta<Rows>()) {
      std::array<double, detail::kRowBlock> eta;
      detail::block_linear_predictor(x, rows.coefficients, start, count, eta.data());
      for (Eigen::Index k = 0; k < count; ++k) weight[k] = rows.weight(eta[k], start + k);
    } else {
      for (Eigen::Index k = 0; k < count; ++k) weight[k] = rows.weight(0.0, start + k);
    }
  };
  detail::accumulate_normal_equations<detail::Sums::kCross>(x, block_terms, a, nullptr, scratch);
  add_ridge(a, options);
  return a;
}

// The same A for a design of few distinct rows whose weights depend on the
// row alone (unit prior weights): each pattern's terms formed once.
template <class Rows>
Matrix bread_by_pattern(const Matrix& x, const detail::RowPatterns& patterns, const Rows& rows,
                        const TwoPartOptions& options) {
  const Eigen::Index p = x.cols();
  const Eigen::Index stride = detail::keyed_stride(p);
  std::vector<double> table(static_cast<std::size_t>(patterns.rows.rows() * stride));
  for (Eigen::Index g = 0; g < patterns.rows.rows(); ++g) {
    std::array<double, detail::kMaxPatternColumns> row{};
    double eta = 0.0;  // in the order of the row-by-row pass
    for (Eigen::Index j = 0; j < p; ++j) {
      row[static_cast<std::size_t>(j)] = patterns.rows(g, j);
      eta += patterns.rows(g, j) * rows.coefficients[j];
    }
    detail::keyed_terms(row.data(), p, rows.weight(eta, 0), 0.0, table.data() + g * stride);
  }
  Matrix a(p, p);
  std::vector<double> scratch;
  detail::sum_keyed_terms<detail::Sums::kCross>(patterns.codes.data(), x.rows(), p, table.data(), a, nullptr, scratch);
  add_ridge(a, options);
  return a;
}

// Score residuals u of every row.
template <class Rows>
Eigen::VectorXd residuals(const Matrix& x, const Rows& rows) {
  Eigen::VectorXd u = x * rows.coefficients;
  for (Eigen::Index r = 0; r < u.size(); ++r) u[r] = rows.residual(u[r], r);
  return u;
}

// M_ij = sum_r (X_ri X_rj) u_r^2, rows in order.
Matrix row_meat(const Matrix& x, const Eigen::VectorXd& residual) {
  const Eigen::Index p = x.cols();
  Matrix m = Matrix::Zero(p, p);
  for (Eigen::Index r = 0; r < x.rows(); ++r) {
    const double u = residual[r];
    const double squared = u * u;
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
    const auto [it, inserted] =
        slot_of.try_emplace(labels[static_cast<std::size_t>(r)], static_cast<Eigen::Index>(slot_of.size()));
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

// The covariance from the bread a: model-based, HC0 or, with labels, cluster-robust.
template <class Rows>
[[nodiscard]] ModelResult<Matrix> covariance_from(const Matrix& a, const Matrix& x, const Rows& rows,
                                                  const ClusterLabels* labels, const TwoPartOptions& options) {
  if (labels != nullptr) return sandwich_covariance(a, cluster_meat(x, residuals(x, rows), *labels));
  if (!options.robust) return invert_via_solve(a);
  return sandwich_covariance(a, row_meat(x, residuals(x, rows)));
}

}  // namespace

namespace detail {

ModelResult<Matrix> logistic_part_covariance(const Matrix& x, IndicatorColumn indicator, const double* prior,
                                             const Matrix& coefficients, const ClusterLabels* labels,
                                             const TwoPartOptions& options, const RowPatterns* patterns) {
  return with_indicator(indicator, [&](auto indicator_column) {
    return with_prior(prior, [&](auto prior_column) {
      const LogisticRows<decltype(indicator_column), decltype(prior_column)> rows{coefficients, indicator_column,
                                                                                  prior_column, options.min_weight};
      if constexpr (std::is_same_v<decltype(prior_column), UnitColumn>) {
        if (patterns != nullptr) {
          return covariance_from(bread_by_pattern(x, *patterns, rows, options), x, rows, labels, options);
        }
      }
      return covariance_from(bread(x, rows, options), x, rows, labels, options);
    });
  });
}

ModelResult<Matrix> gamma_part_covariance(const Matrix& x_positive, const double* cost, const double* prior,
                                          const Matrix& coefficients, const Matrix* bread_of_fit,
                                          const ClusterLabels* labels, const TwoPartOptions& options) {
  return with_prior(prior, [&](auto prior_column) {
    const GammaRows<decltype(prior_column)> rows{coefficients, cost, prior_column};
    if (bread_of_fit != nullptr) return covariance_from(*bread_of_fit, x_positive, rows, labels, options);
    return covariance_from(bread(x_positive, rows, options), x_positive, rows, labels, options);
  });
}

}  // namespace detail

ModelResult<Matrix> logistic_covariance(const Matrix& x, const Matrix& d, const Matrix& w, const Matrix& coefficients,
                                        const TwoPartOptions& options) {
  return detail::logistic_part_covariance(x, {d.data(), false}, w.data(), coefficients, nullptr, options);
}

ModelResult<Matrix> gamma_covariance(const Matrix& x_positive, const Matrix& y_positive, const Matrix& w_positive,
                                     const Matrix& coefficients, const TwoPartOptions& options) {
  return detail::gamma_part_covariance(x_positive, y_positive.data(), w_positive.data(), coefficients, nullptr, nullptr,
                                       options);
}

ModelResult<Matrix> logistic_cluster_covariance(const Matrix& x, const Matrix& d, const Matrix& w,
                                                const Matrix& coefficients, const ClusterLabels& labels,
                                                const TwoPartOptions& options) {
  return detail::logistic_part_covariance(x, {d.data(), false}, w.data(), coefficients, &labels, options);
}

ModelResult<Matrix> gamma_cluster_covariance(const Matrix& x_positive, const Matrix& y_positive,
                                             const Matrix& w_positive, const Matrix& coefficients,
                                             const ClusterLabels& labels_positive, const TwoPartOptions& options) {
  return detail::gamma_part_covariance(x_positive, y_positive.data(), w_positive.data(), coefficients, nullptr,
                                       &labels_positive, options);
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

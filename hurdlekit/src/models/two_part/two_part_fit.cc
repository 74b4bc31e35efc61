// Validation and assembly of a two-part fit: the participation part on every
// row, the cost part on the positive rows, then both covariances.
#include <cmath>
#include <unordered_set>

#include "hurdlekit/covariance.h"
#include "hurdlekit/matrix_ops.h"
#include "hurdlekit/two_part.h"
#include "hurdlekit/utils.h"

namespace hurdlekit {
namespace {

bool any_negative(const Matrix& column) {
  for (Eigen::Index i = 0; i < column.size(); ++i) {
    if (column.data()[i] < 0.0) return true;
  }
  return false;
}

bool any_not_positive(const Matrix& column) {
  for (Eigen::Index i = 0; i < column.size(); ++i) {
    if (!(column.data()[i] > 0.0)) return true;
  }
  return false;
}

std::size_t distinct_count(const ClusterLabels& labels) {
  return std::unordered_set<std::uint64_t>(labels.begin(), labels.end()).size();
}

// The rows with a positive outcome, as the cost part and its covariance use them.
struct PositiveRows {
  IndexList indices;
  Matrix x;
  Matrix y;
  Matrix w;
};

PositiveRows positive_rows(const Matrix& x, const Matrix& y, const Matrix& w) {
  PositiveRows rows;
  rows.indices = positive_outcome_indices(y);
  rows.x = select_rows(x, rows.indices);
  rows.y = select_elements(y, rows.indices);
  rows.w = select_elements(w, rows.indices);
  return rows;
}

// The weighted fit on validated inputs.
[[nodiscard]] ModelResult<TwoPartFit> fit_validated(const Matrix& x, const Matrix& y, const Matrix& w,
                                                    const TwoPartOptions& options) {
  const Matrix d = positive_indicator(y);
  auto logistic = fit_logistic_irls(x, d, w, options);
  if (!logistic) return std::unexpected(logistic.error());

  // Tested only after the participation part, whose failure comes first.
  const PositiveRows positive = positive_rows(x, y, w);
  if (positive.indices.empty()) return std::unexpected(ModelError::Kind::NoPositiveOutcome);
  auto gamma = fit_gamma_log_irls(positive.x, positive.y, positive.w, options);
  if (!gamma) return std::unexpected(gamma.error());

  auto logistic_cov = logistic_covariance(x, d, w, logistic->coefficients, options);
  if (!logistic_cov) return std::unexpected(logistic_cov.error());
  auto gamma_cov = gamma_covariance(positive.x, positive.y, positive.w, gamma->coefficients, options);
  if (!gamma_cov) return std::unexpected(gamma_cov.error());

  TwoPartFit fit;
  fit.logistic_coefficients = std::move(logistic->coefficients);
  fit.gamma_coefficients = std::move(gamma->coefficients);
  fit.logistic_std_errors = standard_errors(*logistic_cov);
  fit.gamma_std_errors = standard_errors(*gamma_cov);
  fit.logistic_covariance = std::move(*logistic_cov);
  fit.gamma_covariance = std::move(*gamma_cov);
  fit.logistic_iterations = logistic->iterations;
  fit.gamma_iterations = gamma->iterations;
  fit.robust = options.robust;
  return fit;
}

// Replaces both covariances of a robust fit by their cluster-robust versions.
[[nodiscard]] ModelResult<TwoPartFit> with_cluster_covariances(TwoPartFit fit, const Matrix& x, const Matrix& y,
                                                               const Matrix& w, const ClusterLabels& labels,
                                                               const TwoPartOptions& options) {
  const Matrix d = positive_indicator(y);
  const PositiveRows positive = positive_rows(x, y, w);
  const ClusterLabels labels_positive = gather_by_indices(positive.indices, labels);

  auto logistic_cov = logistic_cluster_covariance(x, d, w, fit.logistic_coefficients, labels, options);
  if (!logistic_cov) return std::unexpected(logistic_cov.error());
  auto gamma_cov =
      gamma_cluster_covariance(positive.x, positive.y, positive.w, fit.gamma_coefficients, labels_positive, options);
  if (!gamma_cov) return std::unexpected(gamma_cov.error());

  fit.logistic_std_errors = standard_errors(*logistic_cov);
  fit.gamma_std_errors = standard_errors(*gamma_cov);
  fit.logistic_covariance = std::move(*logistic_cov);
  fit.gamma_covariance = std::move(*gamma_cov);
  fit.n_clusters = distinct_count(labels);  // every row's label, not only the positive rows'
  fit.robust = true;
  fit.clustered = true;
  return fit;
}

}  // namespace

ModelResult<TwoPartFit> fit_two_part(const ModelInput& input, const TwoPartOptions& options) {
  const Matrix& x = input.design;
  const Matrix& y = input.outcome;
  if (x.cols() == 0) return std::unexpected(ModelError::Kind::EmptyDesign);
  if (y.cols() != 1) return std::unexpected(ModelError::Kind::OutcomeNotColumn);
  const auto n = static_cast<std::size_t>(x.rows());
  if (x.rows() != y.rows()) {
    return std::unexpected(ModelError::dimension_mismatch(n, static_cast<std::size_t>(y.rows())));
  }
  if (!all_finite(x) || !all_finite(y)) return std::unexpected(ModelError::Kind::NonFiniteInput);
  if (any_negative(y)) return std::unexpected(ModelError::Kind::NegativeOutcome);
  if (input.weights) {
    const Matrix& w = *input.weights;
    if (w.cols() != 1 || w.rows() != x.rows()) return std::unexpected(ModelError::Kind::InvalidWeights);
    if (!all_finite(w)) return std::unexpected(ModelError::Kind::NonFiniteInput);
    if (any_not_positive(w)) return std::unexpected(ModelError::Kind::NonPositiveWeight);
  }
  // Note the order: rows = the number of labels, len = the row count.
  if (input.cluster_labels && input.cluster_labels->size() != n) {
    return std::unexpected(ModelError::dimension_mismatch(input.cluster_labels->size(), n));
  }

  // These checks cover every check of the four variants, which would pass again,
  // so the fit goes straight to the shared work instead of scanning the design twice.
  const Matrix unit_weights = input.weights ? Matrix() : unit_column(n);
  const Matrix& w = input.weights ? *input.weights : unit_weights;
  auto fit = fit_validated(x, y, w, options);
  if (!fit || !options.robust || !input.cluster_labels) return fit;
  return with_cluster_covariances(std::move(*fit), x, y, w, *input.cluster_labels, options);
}

ModelResult<TwoPartFit> fit_two_part_weighted(const Matrix& x, const Matrix& y, const Matrix& w,
                                              const TwoPartOptions& options) {
  if (x.cols() == 0) return std::unexpected(ModelError::Kind::EmptyDesign);
  if (y.cols() != 1) return std::unexpected(ModelError::Kind::OutcomeNotColumn);
  if (w.cols() != 1 || w.rows() != y.rows()) return std::unexpected(ModelError::Kind::InvalidWeights);
  if (x.rows() != y.rows()) {
    return std::unexpected(
        ModelError::dimension_mismatch(static_cast<std::size_t>(x.rows()), static_cast<std::size_t>(y.rows())));
  }
  if (!all_finite(x) || !all_finite(y) || !all_finite(w)) return std::unexpected(ModelError::Kind::NonFiniteInput);
  if (any_negative(y)) return std::unexpected(ModelError::Kind::NegativeOutcome);
  if (any_not_positive(w)) return std::unexpected(ModelError::Kind::NonPositiveWeight);
  return fit_validated(x, y, w, options);
}

ModelResult<TwoPartFit> fit_two_part_clustered(const Matrix& x, const Matrix& y, const Matrix& w,
                                               const ClusterLabels& labels, const TwoPartOptions& options) {
  if (labels.size() != static_cast<std::size_t>(x.rows())) {
    return std::unexpected(ModelError::dimension_mismatch(static_cast<std::size_t>(x.rows()), labels.size()));
  }
  if (w.cols() != 1 || w.rows() != y.rows()) return std::unexpected(ModelError::Kind::InvalidWeights);
  auto fit = fit_two_part_weighted(x, y, w, options);
  if (!fit || !options.robust) return fit;
  return with_cluster_covariances(std::move(*fit), x, y, w, labels, options);
}

ModelResult<TwoPartFit> fit_two_part_unweighted(const Matrix& x, const Matrix& y, const TwoPartOptions& options) {
  return fit_two_part_weighted(x, y, unit_column(static_cast<std::size_t>(y.rows())), options);
}

ModelResult<TwoPartFit> fit_two_part_clustered_unweighted(const Matrix& x, const Matrix& y, const ClusterLabels& labels,
                                                          const TwoPartOptions& options) {
  return fit_two_part_clustered(x, y, unit_column(static_cast<std::size_t>(y.rows())), labels, options);
}

}  // namespace hurdlekit

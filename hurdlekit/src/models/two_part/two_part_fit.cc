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

  if (input.weights && input.cluster_labels) {
    return fit_two_part_clustered(x, y, *input.weights, *input.cluster_labels, options);
  }
  if (input.weights) return fit_two_part_weighted(x, y, *input.weights, options);
  if (input.cluster_labels) return fit_two_part_clustered_unweighted(x, y, *input.cluster_labels, options);
  return fit_two_part_unweighted(x, y, options);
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

  const Matrix d = positive_indicator(y);
  auto logistic = fit_logistic_irls(x, d, w, options);
  if (!logistic) return std::unexpected(logistic.error());

  // Tested only after the participation part, whose failure comes first.
  const IndexList positive = positive_outcome_indices(y);
  if (positive.empty()) return std::unexpected(ModelError::Kind::NoPositiveOutcome);
  const Matrix x_positive = select_rows(x, positive);
  const Matrix y_positive = select_elements(y, positive);
  const Matrix w_positive = select_elements(w, positive);
  auto gamma = fit_gamma_log_irls(x_positive, y_positive, w_positive, options);
  if (!gamma) return std::unexpected(gamma.error());

  auto logistic_cov = logistic_covariance(x, d, w, logistic->coefficients, options);
  if (!logistic_cov) return std::unexpected(logistic_cov.error());
  auto gamma_cov = gamma_covariance(x_positive, y_positive, w_positive, gamma->coefficients, options);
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

ModelResult<TwoPartFit> fit_two_part_clustered(const Matrix& x, const Matrix& y, const Matrix& w,
                                               const ClusterLabels& labels, const TwoPartOptions& options) {
  if (labels.size() != static_cast<std::size_t>(x.rows())) {
    return std::unexpected(ModelError::dimension_mismatch(static_cast<std::size_t>(x.rows()), labels.size()));
  }
  if (w.cols() != 1 || w.rows() != y.rows()) return std::unexpected(ModelError::Kind::InvalidWeights);
  auto fit = fit_two_part_weighted(x, y, w, options);
  if (!fit || !options.robust) return fit;

  const Matrix d = positive_indicator(y);
  const IndexList positive = positive_outcome_indices(y);
  const Matrix x_positive = select_rows(x, positive);
  const Matrix y_positive = select_elements(y, positive);
  const Matrix w_positive = select_elements(w, positive);
  const ClusterLabels labels_positive = gather_by_indices(positive, labels);

  auto logistic_cov = logistic_cluster_covariance(x, d, w, fit->logistic_coefficients, labels, options);
  if (!logistic_cov) return std::unexpected(logistic_cov.error());
  auto gamma_cov =
      gamma_cluster_covariance(x_positive, y_positive, w_positive, fit->gamma_coefficients, labels_positive, options);
  if (!gamma_cov) return std::unexpected(gamma_cov.error());

  fit->logistic_std_errors = standard_errors(*logistic_cov);
  fit->gamma_std_errors = standard_errors(*gamma_cov);
  fit->logistic_covariance = std::move(*logistic_cov);
  fit->gamma_covariance = std::move(*gamma_cov);
  fit->n_clusters = distinct_count(labels);
  fit->robust = true;
  fit->clustered = true;
  return fit;
}

ModelResult<TwoPartFit> fit_two_part_unweighted(const Matrix& x, const Matrix& y, const TwoPartOptions& options) {
  return fit_two_part_weighted(x, y, unit_column(static_cast<std::size_t>(y.rows())), options);
}

ModelResult<TwoPartFit> fit_two_part_clustered_unweighted(const Matrix& x, const Matrix& y,
                                                          const ClusterLabels& labels,
                                                          const TwoPartOptions& options) {
  return fit_two_part_clustered(x, y, unit_column(static_cast<std::size_t>(y.rows())), labels, options);
}

}  // namespace hurdlekit

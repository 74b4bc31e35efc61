// Validation and assembly of a two-part fit: the participation part on every
// row, the cost part on the positive rows, then both covariances.
#include <cmath>
#include <optional>
#include <unordered_set>
#include <utility>
#include <variant>

#include "hurdlekit/column_stats.h"
#include "hurdlekit/covariance.h"
#include "hurdlekit/matrix_ops.h"
#include "hurdlekit/two_part.h"
#include "models/two_part/normal_equations.h"
#include "models/two_part/part_fits.h"
#include "models/two_part/row_patterns.h"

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

// The rows with a positive outcome, as the cost part and its covariance use them;
// w is empty without prior weights.
struct PositiveRows {
  IndexList indices;
  Matrix x;
  Matrix y;
  Matrix w;

  const double* prior() const { return w.size() > 0 ? w.data() : nullptr; }
};

// The copy goes in row blocks on threads; every row lands where the serial copy
// puts it. Without copy_x, x is left empty.
PositiveRows positive_rows(const Matrix& x, const Matrix& y, const double* prior, bool copy_x) {
  PositiveRows rows;
  rows.indices = positive_outcome_indices(y);
  const auto count = static_cast<Eigen::Index>(rows.indices.size());
  if (copy_x) rows.x.resize(count, x.cols());
  rows.y.resize(count, 1);
  if (prior != nullptr) rows.w.resize(count, 1);
  const std::size_t* from = rows.indices.data();
  const Eigen::Index blocks = detail::chunk_count(count);
#pragma omp parallel for schedule(static) if (blocks > 1)
  for (Eigen::Index b = 0; b < blocks; ++b) {
    const Eigen::Index begin = b * detail::kRowChunk;
    const Eigen::Index end = std::min(count, begin + detail::kRowChunk);
    for (Eigen::Index j = 0; j < rows.x.cols(); ++j) {
      const double* source = x.col(j).data();
      double* target = rows.x.col(j).data();
      for (Eigen::Index k = begin; k < end; ++k) target[k] = source[from[k]];
    }
    for (Eigen::Index k = begin; k < end; ++k) rows.y(k, 0) = y(static_cast<Eigen::Index>(from[k]), 0);
    if (prior != nullptr) {
      for (Eigen::Index k = begin; k < end; ++k) rows.w(k, 0) = prior[from[k]];
    }
  }
  return rows;
}

// The fit on validated inputs; prior is null for unit weights. With labels, both
// covariances are cluster-robust (the caller asks for that only when robust).
[[nodiscard]] ModelResult<TwoPartFit> fit_validated(const Matrix& x, const Matrix& y, const double* prior,
                                                    const ClusterLabels* labels, const TwoPartOptions& options) {
  const detail::IndicatorColumn indicator{y.data(), true};
  // With unit weights, a design of few distinct rows has its per-row terms
  // formed once per distinct row (the elastic net's steps keep their own
  // working columns).
  std::optional<detail::RowPatterns> patterns;
  if (prior == nullptr && !std::holds_alternative<Penalty::ElasticNet>(options.penalty.choice)) {
    patterns = detail::find_row_patterns(x);
  }
  const detail::RowPatterns* all_patterns = patterns ? &*patterns : nullptr;
  auto logistic = detail::logistic_part(x, indicator, prior, options, all_patterns);
  if (!logistic) return std::unexpected(logistic.error());

  // Tested only after the participation part, whose failure comes first. The
  // cost part by pattern does not read the positive rows of the design, nor do
  // the covariances that are neither robust nor clustered.
  const bool copy_x = !patterns || options.robust || labels != nullptr;
  const PositiveRows positive = positive_rows(x, y, prior, copy_x);
  if (positive.indices.empty()) return std::unexpected(ModelError::Kind::NoPositiveOutcome);
  std::optional<detail::RowPatterns> positive_patterns;
  if (patterns) positive_patterns = detail::select_pattern_rows(*patterns, positive.indices);
  auto gamma = detail::gamma_part(positive.x, positive.y, positive.prior(), options,
                                  positive_patterns ? &*positive_patterns : nullptr);
  if (!gamma) return std::unexpected(gamma.error());

  const Matrix* bread = gamma->bread ? &*gamma->bread : nullptr;
  auto covariances_with = [&](const ClusterLabels* logistic_labels,
                              const ClusterLabels* gamma_labels) -> ModelResult<std::pair<Matrix, Matrix>> {
    auto logistic_cov = detail::logistic_part_covariance(x, indicator, prior, logistic->coefficients, logistic_labels,
                                                         options, all_patterns);
    if (!logistic_cov) return std::unexpected(logistic_cov.error());
    auto gamma_cov = detail::gamma_part_covariance(positive.x, positive.y.data(), positive.prior(),
                                                   gamma->fit.coefficients, bread, gamma_labels, options);
    if (!gamma_cov) return std::unexpected(gamma_cov.error());
    return std::pair{std::move(*logistic_cov), std::move(*gamma_cov)};
  };
  // The HC0 covariances are formed even when clustered ones replace them: a
  // failure of theirs is the fit's failure.
  auto covariances = covariances_with(nullptr, nullptr);
  if (!covariances) return std::unexpected(covariances.error());
  if (labels != nullptr) {
    const ClusterLabels labels_positive = gather_by_indices(positive.indices, *labels);
    covariances = covariances_with(labels, &labels_positive);
    if (!covariances) return std::unexpected(covariances.error());
  }
  auto& [logistic_cov, gamma_cov] = *covariances;

  TwoPartFit fit;
  fit.logistic_coefficients = std::move(logistic->coefficients);
  fit.gamma_coefficients = std::move(gamma->fit.coefficients);
  fit.logistic_std_errors = standard_errors(logistic_cov);
  fit.gamma_std_errors = standard_errors(gamma_cov);
  fit.logistic_covariance = std::move(logistic_cov);
  fit.gamma_covariance = std::move(gamma_cov);
  fit.logistic_iterations = logistic->iterations;
  fit.gamma_iterations = gamma->fit.iterations;
  fit.robust = options.robust;
  if (labels != nullptr) {
    fit.n_clusters = distinct_count(*labels);  // every row's label, not only the positive rows'
    fit.robust = true;
    fit.clustered = true;
  }
  return fit;
}

// The checks of the weighted variants, in their order.
std::optional<ModelError> weighted_input_error(const Matrix& x, const Matrix& y, const Matrix& w) {
  if (x.cols() == 0) return ModelError::Kind::EmptyDesign;
  if (y.cols() != 1) return ModelError::Kind::OutcomeNotColumn;
  if (w.cols() != 1 || w.rows() != y.rows()) return ModelError::Kind::InvalidWeights;
  if (x.rows() != y.rows()) {
    return ModelError::dimension_mismatch(static_cast<std::size_t>(x.rows()), static_cast<std::size_t>(y.rows()));
  }
  if (!all_finite(x) || !all_finite(y) || !all_finite(w)) return ModelError::Kind::NonFiniteInput;
  if (any_negative(y)) return ModelError::Kind::NegativeOutcome;
  if (any_not_positive(w)) return ModelError::Kind::NonPositiveWeight;
  return std::nullopt;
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
  const double* prior = input.weights ? input.weights->data() : nullptr;
  const bool clustered = options.robust && input.cluster_labels;
  return fit_validated(x, y, prior, clustered ? &*input.cluster_labels : nullptr, options);
}

ModelResult<TwoPartFit> fit_two_part_weighted(const Matrix& x, const Matrix& y, const Matrix& w,
                                              const TwoPartOptions& options) {
  if (auto error = weighted_input_error(x, y, w)) return std::unexpected(*error);
  return fit_validated(x, y, w.data(), nullptr, options);
}

ModelResult<TwoPartFit> fit_two_part_clustered(const Matrix& x, const Matrix& y, const Matrix& w,
                                               const ClusterLabels& labels, const TwoPartOptions& options) {
  if (labels.size() != static_cast<std::size_t>(x.rows())) {
    return std::unexpected(ModelError::dimension_mismatch(static_cast<std::size_t>(x.rows()), labels.size()));
  }
  if (w.cols() != 1 || w.rows() != y.rows()) return std::unexpected(ModelError::Kind::InvalidWeights);
  if (auto error = weighted_input_error(x, y, w)) return std::unexpected(*error);
  return fit_validated(x, y, w.data(), options.robust ? &labels : nullptr, options);
}

ModelResult<TwoPartFit> fit_two_part_unweighted(const Matrix& x, const Matrix& y, const TwoPartOptions& options) {
  return fit_two_part_weighted(x, y, unit_column(static_cast<std::size_t>(y.rows())), options);
}

ModelResult<TwoPartFit> fit_two_part_clustered_unweighted(const Matrix& x, const Matrix& y, const ClusterLabels& labels,
                                                          const TwoPartOptions& options) {
  return fit_two_part_clustered(x, y, unit_column(static_cast<std::size_t>(y.rows())), labels, options);
}

}  // namespace hurdlekit

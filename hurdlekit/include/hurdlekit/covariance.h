// Coefficient covariances of the two parts and the standard errors taken from them.
#pragma once

#include "hurdlekit/errors.h"
#include "hurdlekit/matrix.h"
#include "hurdlekit/records.h"

namespace hurdlekit {

// Model-based (inverse penalised information, no dispersion factor) or, with
// options.robust, the HC0 sandwich. d is the participation indicator, w the prior weights.
[[nodiscard]] ModelResult<Matrix> logistic_covariance(const Matrix& x, const Matrix& d, const Matrix& w,
                                                      const Matrix& coefficients, const TwoPartOptions& options);
[[nodiscard]] ModelResult<Matrix> gamma_covariance(const Matrix& x_positive, const Matrix& y_positive,
                                                   const Matrix& w_positive, const Matrix& coefficients,
                                                   const TwoPartOptions& options);

// Cluster-robust sandwich over per-cluster score sums, without small-sample factor.
// labels needs at least one entry per row of the part.
[[nodiscard]] ModelResult<Matrix> logistic_cluster_covariance(const Matrix& x, const Matrix& d, const Matrix& w,
                                                              const Matrix& coefficients, const ClusterLabels& labels,
                                                              const TwoPartOptions& options);
[[nodiscard]] ModelResult<Matrix> gamma_cluster_covariance(const Matrix& x_positive, const Matrix& y_positive,
                                                           const Matrix& w_positive, const Matrix& coefficients,
                                                           const ClusterLabels& labels_positive,
                                                           const TwoPartOptions& options);

// sqrt(max(V_jj, 0)) for j below the smaller dimension; a NaN diagonal gives 0.
Matrix standard_errors(const Matrix& covariance);

}  // namespace hurdlekit

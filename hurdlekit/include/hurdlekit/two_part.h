// The two-part (hurdle) cost model: logistic participation part and gamma
// log-link cost part on the positive rows, each fitted by IRLS.
#pragma once

#include "hurdlekit/errors.h"
#include "hurdlekit/matrix.h"
#include "hurdlekit/records.h"

namespace hurdlekit {

// Validates the input and dispatches by presence of weights and cluster labels.
[[nodiscard]] ModelResult<TwoPartFit> fit_two_part(const ModelInput& input, const TwoPartOptions& options);

[[nodiscard]] ModelResult<TwoPartFit> fit_two_part_weighted(const Matrix& x, const Matrix& y, const Matrix& w,
                                                            const TwoPartOptions& options);
[[nodiscard]] ModelResult<TwoPartFit> fit_two_part_clustered(const Matrix& x, const Matrix& y, const Matrix& w,
                                                             const ClusterLabels& labels,
                                                             const TwoPartOptions& options);
[[nodiscard]] ModelResult<TwoPartFit> fit_two_part_unweighted(const Matrix& x, const Matrix& y,
                                                              const TwoPartOptions& options);
[[nodiscard]] ModelResult<TwoPartFit> fit_two_part_clustered_unweighted(const Matrix& x, const Matrix& y,
                                                                        const ClusterLabels& labels,
                                                                        const TwoPartOptions& options);

// Participation part: logistic regression of the indicator d, starting at zero.
[[nodiscard]] ModelResult<GlmFit> fit_logistic_irls(const Matrix& x, const Matrix& d, const Matrix& w,
                                                    const TwoPartOptions& options);

// Cost part on the positive rows: gamma regression with log link, coefficient 0
// starting at the log of the mean cost.
[[nodiscard]] ModelResult<GlmFit> fit_gamma_log_irls(const Matrix& x_positive, const Matrix& y_positive,
                                                     const Matrix& w_positive, const TwoPartOptions& options);

// Probability, conditional mean and expected cost of every row of the design,
// which must have as many columns as the fit has coefficients.
TwoPartPrediction two_part_predict(const TwoPartFit& fit, const Matrix& design);

}  // namespace hurdlekit

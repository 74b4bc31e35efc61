/*
 * Predicts from a two-part fit: the participation probability from the logistic coefficients, the
 * positive-outcome mean from the gamma coefficients, and their product as the expected outcome.
 */
#include <cmath>
#include <limits>

#include "hurdlekit/matrix_ops.h"
#include "hurdlekit/two_part.h"

namespace hurdlekit {

TwoPartPrediction two_part_predict(const TwoPartFit& fit, const Matrix& design) {
  const Eigen::Index k = design.rows();
  // A design of the wrong width has no meaningful prediction: every entry is NaN.
  if (design.cols() != fit.logistic_coefficients.rows() || design.cols() != fit.gamma_coefficients.rows()) {
    const Matrix missing = Matrix::Constant(k, 1, std::numeric_limits<double>::quiet_NaN());
    return TwoPartPrediction{missing, missing, missing};
  }
  TwoPartPrediction prediction;
  prediction.probability = map_elements(Matrix(design * fit.logistic_coefficients), sigmoid);
  // Exponentiates each gamma linear predictor: a predictor of 0 gives a conditional mean of 1, and
  // log 2 gives 2.
  prediction.conditional_mean =
      map_elements(Matrix(design * fit.gamma_coefficients), [](double x) { return std::exp(x); });
  prediction.expected = prediction.probability.cwiseProduct(prediction.conditional_mean);
  return prediction;
}

}  // namespace hurdlekit

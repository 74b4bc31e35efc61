// The log-normal cost model with Duan's smearing.
#pragma once

#include "hurdlekit/errors.h"
#include "hurdlekit/matrix.h"
#include "hurdlekit/records.h"

namespace hurdlekit {

// Regression of ln y on the design over the rows with y > 0, stabilised by a ridge
// of 1e-4 on every coefficient but coefficient 0. Weights are not read; cluster
// labels only have their length checked.
[[nodiscard]] LognormalResult<LognormalFit> fit_lognormal(const ModelInput& input);

// exp(design * coefficients) * smearing_factor, row by row; the design must have as
// many columns as the fit has coefficients.
Matrix lognormal_predict(const LognormalFit& fit, const Matrix& design);

}  // namespace hurdlekit

// One penalised weighted least-squares step and the weighted cross products.
#pragma once

#include "hurdlekit/errors.h"
#include "hurdlekit/matrix.h"
#include "hurdlekit/records.h"

namespace hurdlekit {

// b minimising sum_r W_r (z_r - x_r b)^2 plus the options' penalty. None, Ridge and
// PriorScale solve the normal equations (LinearSolveFailed when the solution is
// not finite); ElasticNet runs cyclic coordinate descent and never fails.
// W and z need at least X's row count.
[[nodiscard]] ModelResult<Matrix> solve_penalized_wls(const Matrix& x, const Matrix& w, const Matrix& z,
                                                      const TwoPartOptions& options);

// A_ij = sum_r W_r X_ri X_rj, rows in order; both triangles accumulated.
Matrix weighted_cross_product(const Matrix& x, const Matrix& w);

// g_j = sum_r X_rj W_r z_r, rows in order.
Matrix weighted_cross_moment(const Matrix& x, const Matrix& w, const Matrix& z);

}  // namespace hurdlekit

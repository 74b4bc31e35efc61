// Column statistics used by the fits.
#pragma once

#include "hurdlekit/matrix.h"

namespace hurdlekit {

// Sum in row order divided by n (capped at 4294967295); an empty column gives NaN.
double column_mean(const Matrix& column);

// Largest |new_j - old_j| over the rows of new_column, starting from 0; NaN
// differences never count. old_column needs at least as many rows.
double max_abs_change(const Matrix& new_column, const Matrix& old_column);

// False as soon as one entry is NaN or infinite; true for an empty matrix.
bool all_finite(const Matrix& matrix);

}  // namespace hurdlekit

// Pruning of near-constant design columns.
#pragma once

#include "hurdlekit/matrix.h"

namespace hurdlekit {

struct PrunedDesign {
  Matrix design;   // n x k, the kept columns in ascending order
  IndexList kept;  // their indices in the original design
};

// Keeps columns 0 and 1 always; every other column only with at least 2 rows and
// a range (max - min over its non-NaN entries) strictly above 1e-12.
PrunedDesign drop_constant_columns(const Matrix& design);

// The columns drop_constant_columns keeps, ascending, without copying them.
IndexList varying_columns(const Matrix& design);

}  // namespace hurdlekit

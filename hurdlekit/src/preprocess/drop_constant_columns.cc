#include <cmath>
#include <limits>

#include "hurdlekit/preprocess.h"

namespace hurdlekit {
namespace {

// Range of a column over its non-NaN entries: comparisons with NaN are false, so
// NaN never replaces the running max or min. An all-NaN column has an infinite
// range; a column of one infinity has the NaN range inf - inf.
double column_range(const Matrix& design, Eigen::Index j) {
  double max = -std::numeric_limits<double>::infinity();
  double min = std::numeric_limits<double>::infinity();
  for (Eigen::Index i = 0; i < design.rows(); ++i) {
    const double value = design(i, j);
    if (value > max) max = value;
    if (value < min) min = value;
  }
  return std::abs(max - min);
}

}  // namespace

IndexList varying_columns(const Matrix& design) {
  IndexList kept;
  for (Eigen::Index j = 0; j < design.cols(); ++j) {
    const bool is_protected = j < 2;
    if (is_protected || (design.rows() >= 2 && column_range(design, j) > 1e-12)) {
      kept.push_back(static_cast<std::size_t>(j));
    }
  }
  return kept;
}

PrunedDesign drop_constant_columns(const Matrix& design) {
  PrunedDesign pruned;
  pruned.kept = varying_columns(design);
  pruned.design.resize(design.rows(), static_cast<Eigen::Index>(pruned.kept.size()));
  for (std::size_t k = 0; k < pruned.kept.size(); ++k) {
    pruned.design.col(static_cast<Eigen::Index>(k)) = design.col(static_cast<Eigen::Index>(pruned.kept[k]));
  }
  return pruned;
}

}  // namespace hurdlekit

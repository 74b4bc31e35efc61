// The value types every operation of the library works on.
#pragma once

#include <Eigen/Dense>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hurdlekit {

// Dense column-major matrix of doubles; vectors are matrices with one column.
using Matrix = Eigen::MatrixXd;

// Row indices in ascending order.
using IndexList = std::vector<std::size_t>;

// One label per row; rows with equal labels form one cluster.
using ClusterLabels = std::vector<std::uint64_t>;

}  // namespace hurdlekit

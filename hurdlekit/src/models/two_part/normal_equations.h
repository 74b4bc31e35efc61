// The weighted cross products of one least-squares step, accumulated in a single
// pass over the rows. The rows go in blocks: a callable fills the block's working
// weights W_r and responses z_r (the IRLS loops compute them there from the
// block's X b, while its rows are in cache), then the block is accumulated.
//
// Every entry is one accumulator that starts at 0 and takes the rows in order:
//   A_ij += X_rj * (X_ri * W_r)        g_j += X_rj * (W_r * z_r)
// The accumulation is specialised for small column counts so the accumulators
// stay in registers; the per-entry order of additions is the same in every variant.
#pragma once

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <vector>

#include "hurdlekit/matrix.h"

namespace hurdlekit::detail {

// Rows per block.
constexpr Eigen::Index kRowBlock = 256;

// block_terms(start, count, weight, response) fills weight[k] and response[k] for
// the rows start + k, k < count <= kRowBlock; response may be left alone when
// kMoment is false.

template <int P, bool kMoment, class BlockTerms>
void accumulate_fixed(const Matrix& x, BlockTerms& block_terms, Matrix& a, double* g) {
  std::array<const double*, P> columns;
  for (int j = 0; j < P; ++j) columns[j] = x.col(j).data();
  std::array<double, P * P> cross{};
  std::array<double, P> moment{};
  std::array<double, kRowBlock> weight;
  std::array<double, kRowBlock> response;
  const Eigen::Index n = x.rows();
  for (Eigen::Index start = 0; start < n; start += kRowBlock) {
    const Eigen::Index count = std::min(kRowBlock, n - start);
    block_terms(start, count, weight.data(), response.data());
    for (Eigen::Index k = 0; k < count; ++k) {
      const Eigen::Index r = start + k;
      std::array<double, P> row;
      std::array<double, P> scaled;
#pragma GCC unroll 8
      for (int j = 0; j < P; ++j) row[j] = columns[j][r];
#pragma GCC unroll 8
      for (int i = 0; i < P; ++i) scaled[i] = row[i] * weight[k];
#pragma GCC unroll 8
      for (int j = 0; j < P; ++j) {
#pragma GCC unroll 8
        for (int i = 0; i < P; ++i) cross[j * P + i] += row[j] * scaled[i];
      }
      if constexpr (kMoment) {
        const double weighted_response = weight[k] * response[k];
#pragma GCC unroll 8
        for (int j = 0; j < P; ++j) moment[j] += row[j] * weighted_response;
      }
    }
  }
  for (int j = 0; j < P; ++j) {
    for (int i = 0; i < P; ++i) a(i, j) = cross[j * P + i];
    if constexpr (kMoment) g[j] = moment[j];
  }
}

// Any column count; scratch holds at least 2p entries.
template <bool kMoment, class BlockTerms>
void accumulate_any(const Matrix& x, BlockTerms& block_terms, Matrix& a, double* g, double* scratch) {
  const Eigen::Index n = x.rows();
  const Eigen::Index p = x.cols();
  double* row = scratch;
  double* scaled = scratch + p;
  std::array<double, kRowBlock> weight;
  std::array<double, kRowBlock> response;
  a.setZero();
  if constexpr (kMoment) std::fill(g, g + p, 0.0);
  for (Eigen::Index start = 0; start < n; start += kRowBlock) {
    const Eigen::Index count = std::min(kRowBlock, n - start);
    block_terms(start, count, weight.data(), response.data());
    for (Eigen::Index k = 0; k < count; ++k) {
      const Eigen::Index r = start + k;
      for (Eigen::Index j = 0; j < p; ++j) row[j] = x(r, j);
      for (Eigen::Index i = 0; i < p; ++i) scaled[i] = row[i] * weight[k];
      for (Eigen::Index j = 0; j < p; ++j) {
        double* column = a.col(j).data();
        for (Eigen::Index i = 0; i < p; ++i) column[i] += row[j] * scaled[i];
      }
      if constexpr (kMoment) {
        const double weighted_response = weight[k] * response[k];
        for (Eigen::Index j = 0; j < p; ++j) g[j] += row[j] * weighted_response;
      }
    }
  }
}

// A (p x p, already sized) and, when kMoment, g (p entries).
template <bool kMoment, class BlockTerms>
void accumulate_normal_equations(const Matrix& x, BlockTerms&& block_terms, Matrix& a, double* g,
                                 std::vector<double>& scratch) {
  switch (x.cols()) {
    case 1:
      return accumulate_fixed<1, kMoment>(x, block_terms, a, g);
    case 2:
      return accumulate_fixed<2, kMoment>(x, block_terms, a, g);
    case 3:
      return accumulate_fixed<3, kMoment>(x, block_terms, a, g);
    case 4:
      return accumulate_fixed<4, kMoment>(x, block_terms, a, g);
    case 5:
      return accumulate_fixed<5, kMoment>(x, block_terms, a, g);
    case 6:
      return accumulate_fixed<6, kMoment>(x, block_terms, a, g);
    default: {
      const auto p = static_cast<std::size_t>(x.cols());
      if (scratch.size() < 2 * p) scratch.resize(2 * p);
      return accumulate_any<kMoment>(x, block_terms, a, g, scratch.data());
    }
  }
}

// Terms read from stored columns, for the steps that are given W and z.
struct StoredTerms {
  const double* weight;
  const double* response;  // may be null when only W is needed

  void operator()(Eigen::Index start, Eigen::Index count, double* w, double* z) const {
    std::copy(weight + start, weight + start + count, w);
    if (response != nullptr) std::copy(response + start, response + start + count, z);
  }
};

// X b for the rows start .. start + count - 1 into out, with Eigen's product.
inline void block_linear_predictor(const Matrix& x, const Eigen::VectorXd& b, Eigen::Index start, Eigen::Index count,
                                   double* out) {
  Eigen::Map<Eigen::VectorXd> eta(out, count);
  eta.noalias() = x.middleRows(start, count) * b;
}

}  // namespace hurdlekit::detail

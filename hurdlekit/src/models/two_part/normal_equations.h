// The weighted cross products of one least-squares step, accumulated in a single
// pass over the rows. The working weight and response of a row come from a
// callable, so the IRLS loops compute them on the fly instead of storing them.
//
// Every entry is one accumulator that starts at 0 and takes the rows in order:
//   A_ij += X_rj * (X_ri * W_r)        g_j += X_rj * (W_r * z_r)
// The row loop is specialised for small column counts so the accumulators stay
// in registers; the per-entry order of additions is the same in every variant.
#pragma once

#include <Eigen/Dense>

#include <array>
#include <vector>

#include "hurdlekit/matrix.h"

namespace hurdlekit::detail {

struct RowTerms {
  double weight;    // W_r
  double response;  // z_r (unused for a cross product alone)
};

template <int P, bool kMoment, class Terms>
void accumulate_fixed(const Matrix& x, Terms& terms, Matrix& a, double* g) {
  std::array<const double*, P> columns;
  for (int j = 0; j < P; ++j) columns[j] = x.col(j).data();
  std::array<double, P * P> cross{};
  std::array<double, P> moment{};
  const Eigen::Index n = x.rows();
  for (Eigen::Index r = 0; r < n; ++r) {
    const RowTerms t = terms(r);
    std::array<double, P> row;
    std::array<double, P> scaled;
    for (int j = 0; j < P; ++j) row[j] = columns[j][r];
    for (int i = 0; i < P; ++i) scaled[i] = row[i] * t.weight;
    for (int j = 0; j < P; ++j) {
      for (int i = 0; i < P; ++i) cross[j * P + i] += row[j] * scaled[i];
    }
    if constexpr (kMoment) {
      const double weighted_response = t.weight * t.response;
      for (int j = 0; j < P; ++j) moment[j] += row[j] * weighted_response;
    }
  }
  for (int j = 0; j < P; ++j) {
    for (int i = 0; i < P; ++i) a(i, j) = cross[j * P + i];
    if constexpr (kMoment) g[j] = moment[j];
  }
}

// Any column count; row and scaled are scratch of at least p entries.
template <bool kMoment, class Terms>
void accumulate_any(const Matrix& x, Terms& terms, Matrix& a, double* g, double* row, double* scaled) {
  const Eigen::Index n = x.rows();
  const Eigen::Index p = x.cols();
  a.setZero();
  if constexpr (kMoment) {
    for (Eigen::Index j = 0; j < p; ++j) g[j] = 0.0;
  }
  for (Eigen::Index r = 0; r < n; ++r) {
    const RowTerms t = terms(r);
    for (Eigen::Index j = 0; j < p; ++j) row[j] = x(r, j);
    for (Eigen::Index i = 0; i < p; ++i) scaled[i] = row[i] * t.weight;
    for (Eigen::Index j = 0; j < p; ++j) {
      double* column = a.col(j).data();
      for (Eigen::Index i = 0; i < p; ++i) column[i] += row[j] * scaled[i];
    }
    if constexpr (kMoment) {
      const double weighted_response = t.weight * t.response;
      for (Eigen::Index j = 0; j < p; ++j) g[j] += row[j] * weighted_response;
    }
  }
}

// A (p x p, already sized) and, when kMoment, g (p entries). scratch holds at
// least 2p entries for designs wider than the specialised sizes.
template <bool kMoment, class Terms>
void accumulate_normal_equations(const Matrix& x, Terms&& terms, Matrix& a, double* g, std::vector<double>& scratch) {
  switch (x.cols()) {
    case 1: return accumulate_fixed<1, kMoment>(x, terms, a, g);
    case 2: return accumulate_fixed<2, kMoment>(x, terms, a, g);
    case 3: return accumulate_fixed<3, kMoment>(x, terms, a, g);
    case 4: return accumulate_fixed<4, kMoment>(x, terms, a, g);
    case 5: return accumulate_fixed<5, kMoment>(x, terms, a, g);
    case 6: return accumulate_fixed<6, kMoment>(x, terms, a, g);
    default: {
      const auto p = static_cast<std::size_t>(x.cols());
      if (scratch.size() < 2 * p) scratch.resize(2 * p);
      return accumulate_any<kMoment>(x, terms, a, g, scratch.data(), scratch.data() + p);
    }
  }
}

}  // namespace hurdlekit::detail

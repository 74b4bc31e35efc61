// The sums of normal_equations.h for a design of few distinct rows (see
// row_patterns.h): each row has a key (its pattern, with whatever else its terms
// depend on), and a table holds every key's terms, formed as the row-by-row
// pass forms them:
//   cross  (P x P, column-major)  X_rj * (X_ri * W_r)
//   moment (P)                    X_rj * (W_r * z_r)   or, per row, X_rj * v_r
// The rows are then added in order into the same accumulators, in the same
// chunks, so every sum has the bits the row-by-row pass gives it.
#pragma once

#include <Eigen/Dense>

#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "hurdlekit/matrix.h"
#include "models/two_part/normal_equations.h"

namespace hurdlekit::detail {

// Entries per key: the cross products, then the moments (or the row itself).
constexpr Eigen::Index keyed_stride(Eigen::Index p) { return p * p + p; }

// One key's terms for the row x (p entries) with working weight w and response z.
inline void keyed_terms(const double* x, Eigen::Index p, double w, double z, double* out) {
  for (Eigen::Index j = 0; j < p; ++j) {
    for (Eigen::Index i = 0; i < p; ++i) out[j * p + i] = x[j] * (x[i] * w);
  }
  const double weighted_response = w * z;
  for (Eigen::Index j = 0; j < p; ++j) out[p * p + j] = x[j] * weighted_response;
}

// One key's cross terms for the row x with weight w, then the row itself, for
// the moments of per-row responses.
inline void keyed_cross_and_row(const double* x, Eigen::Index p, double w, double* out) {
  for (Eigen::Index j = 0; j < p; ++j) {
    for (Eigen::Index i = 0; i < p; ++i) out[j * p + i] = x[j] * (x[i] * w);
  }
  for (Eigen::Index j = 0; j < p; ++j) out[p * p + j] = x[j];
}

template <int P, Sums kSums>
void sum_keyed_terms_fixed(const std::uint8_t* keys, Eigen::Index begin, Eigen::Index end, const double* table,
                           double* slot) {
  constexpr int kFirst = with_cross(kSums) ? 0 : P * P;
  constexpr int kLast = with_moment(kSums) ? P * P + P : P * P;
  constexpr int kStride = P * P + P;
  std::array<double, kLast - kFirst> sums{};
  for (Eigen::Index r = begin; r < end; ++r) {
    const double* terms = table + keys[r] * kStride + kFirst;
#pragma GCC unroll 48
    for (int e = 0; e < kLast - kFirst; ++e) sums[e] += terms[e];
  }
  std::copy(sums.begin(), sums.end(), slot + kFirst);
}

// Cross products from the table when kCross; moments X_rj * response(r, key),
// the row X_r read from the table after the key's cross products.
template <int P, bool kCross, class Response>
void sum_keyed_rows_fixed(const std::uint8_t* keys, Eigen::Index begin, Eigen::Index end, const double* table,
                          Response& response, double* slot) {
  constexpr int kStride = P * P + P;
  std::array<double, P * P> cross{};
  std::array<double, P> moment{};
  for (Eigen::Index r = begin; r < end; ++r) {
    const std::uint8_t key = keys[r];
    const double* terms = table + key * kStride;
    if constexpr (kCross) {
#pragma GCC unroll 36
      for (int e = 0; e < P * P; ++e) cross[e] += terms[e];
    }
    const double value = response(r, key);
#pragma GCC unroll 6
    for (int j = 0; j < P; ++j) moment[j] += terms[P * P + j] * value;
  }
  if constexpr (kCross) std::copy(cross.begin(), cross.end(), slot);
  std::copy(moment.begin(), moment.end(), slot + P * P);
}

// The chunk of rows c of an n-row pass.
inline Eigen::Index chunk_end(Eigen::Index n, Eigen::Index c) { return std::min(n, (c + 1) * kRowChunk); }

// Every row's terms from its key's table entry (see keyed_terms); p <= 6.
template <Sums kSums>
void sum_keyed_terms(const std::uint8_t* keys, Eigen::Index n, Eigen::Index p, const double* table, Matrix& a,
                     double* g, std::vector<double>& scratch) {
  sum_chunks<kSums>(
      n, p,
      [&](Eigen::Index c, double* slot) {
        const Eigen::Index begin = c * kRowChunk;
        const Eigen::Index end = chunk_end(n, c);
        const auto fixed = [&](auto cols) {
          sum_keyed_terms_fixed<decltype(cols)::value, kSums>(keys, begin, end, table, slot);
        };
        with_fixed_columns(p, fixed, [&] { fixed(std::integral_constant<int, 6>{}); });
      },
      a, g, scratch);
}

// The cross products from the table when kCross, the moments from each row's
// response(r, key) (see keyed_cross_and_row); p <= 6. response may be called
// from several threads at once, for rows of different chunks.
template <bool kCross, class Response>
void sum_keyed_rows(const std::uint8_t* keys, Eigen::Index n, Eigen::Index p, const double* table, Response&& response,
                    Matrix& a, double* g, std::vector<double>& scratch) {
  constexpr Sums kSums = kCross ? Sums::kCrossAndMoment : Sums::kMoment;
  sum_chunks<kSums>(
      n, p,
      [&](Eigen::Index c, double* slot) {
        const Eigen::Index begin = c * kRowChunk;
        const Eigen::Index end = chunk_end(n, c);
        const auto fixed = [&](auto cols) {
          sum_keyed_rows_fixed<decltype(cols)::value, kCross>(keys, begin, end, table, response, slot);
        };
        with_fixed_columns(p, fixed, [&] { fixed(std::integral_constant<int, 6>{}); });
      },
      a, g, scratch);
}

}  // namespace hurdlekit::detail

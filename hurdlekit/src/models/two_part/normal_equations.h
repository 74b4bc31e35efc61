// The weighted cross products of one least-squares step, accumulated in a single
// pass over the rows. The rows go in blocks: a callable fills the block's working
// weights W_r and responses z_r (the IRLS loops compute them there from the
// block's X b, while its rows are in cache), then the block is accumulated.
//
// Every entry is one accumulator that starts at 0 and takes the rows in order:
//   A_ij += X_rj * (X_ri * W_r)        g_j += X_rj * (W_r * z_r)
// The accumulation is specialised for small column counts so the accumulators
// stay in registers; the per-entry order of additions is the same in every variant.
// A pass may form A and g, A alone, or g alone (when A is known from an earlier
// pass with the same weights).
#pragma once

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <type_traits>
#include <vector>

#include "hurdlekit/matrix.h"

namespace hurdlekit::detail {

// Columns up to which the passes have a variant with the count fixed at compile time.
constexpr Eigen::Index kMaxFixedColumns = 6;

// fixed(std::integral_constant<int, p>{}) for 1 <= p <= kMaxFixedColumns, else any().
template <class Fixed, class Any>
decltype(auto) with_fixed_columns(Eigen::Index p, Fixed&& fixed, Any&& any) {
  switch (p) {
    case 1:
      return fixed(std::integral_constant<int, 1>{});
    case 2:
      return fixed(std::integral_constant<int, 2>{});
    case 3:
      return fixed(std::integral_constant<int, 3>{});
    case 4:
      return fixed(std::integral_constant<int, 4>{});
    case 5:
      return fixed(std::integral_constant<int, 5>{});
    case 6:
      return fixed(std::integral_constant<int, 6>{});
    default:
      return any();
  }
}

// Rows per block.
constexpr Eigen::Index kRowBlock = 256;

// Rows per chunk. Above one chunk, the chunks are summed on OpenMP threads, each
// from zero, and their sums added in chunk order; the partition depends only on
// the row count, so the result is the same at any thread count. Threads take
// chunks as they come free, as a loaded server may stall one of them.
constexpr Eigen::Index kRowChunk = 256 * kRowBlock;

// Number of chunks of an n-row pass; at least 1.
inline Eigen::Index chunk_count(Eigen::Index n) { return n <= kRowChunk ? 1 : (n + kRowChunk - 1) / kRowChunk; }

// Which sums a pass forms.
enum class Sums { kCross, kMoment, kCrossAndMoment };

constexpr bool with_cross(Sums sums) { return sums != Sums::kMoment; }
constexpr bool with_moment(Sums sums) { return sums != Sums::kCross; }

// block_terms(start, count, weight, response) fills weight[k] and response[k] for
// the rows start + k, k < count <= kRowBlock; response may be left alone when
// the pass forms no moment. Rows of different chunks may be asked for at the same time
// from different threads, rows of one chunk in order from one thread.

// The rows begin .. end - 1 into cross (column-major, P x P) and moment.
template <int P, Sums kSums, class BlockTerms>
void accumulate_fixed(const Matrix& x, Eigen::Index begin, Eigen::Index end, BlockTerms& block_terms, double* out_cross,
                      double* out_moment) {
  constexpr bool kCross = with_cross(kSums);
  constexpr bool kMoment = with_moment(kSums);
  std::array<const double*, P> columns;
  for (int j = 0; j < P; ++j) columns[j] = x.col(j).data();
  std::array<double, P * P> cross{};
  std::array<double, P> moment{};
  std::array<double, kRowBlock> weight;
  std::array<double, kRowBlock> response;
  for (Eigen::Index start = begin; start < end; start += kRowBlock) {
    const Eigen::Index count = std::min(kRowBlock, end - start);
    block_terms(start, count, weight.data(), response.data());
    for (Eigen::Index k = 0; k < count; ++k) {
      const Eigen::Index r = start + k;
      std::array<double, P> row;
#pragma GCC unroll 8
      for (int j = 0; j < P; ++j) row[j] = columns[j][r];
      if constexpr (kCross) {
        std::array<double, P> scaled;
#pragma GCC unroll 8
        for (int i = 0; i < P; ++i) scaled[i] = row[i] * weight[k];
#pragma GCC unroll 8
        for (int j = 0; j < P; ++j) {
#pragma GCC unroll 8
          for (int i = 0; i < P; ++i) cross[j * P + i] += row[j] * scaled[i];
        }
      }
      if constexpr (kMoment) {
        const double weighted_response = weight[k] * response[k];
#pragma GCC unroll 8
        for (int j = 0; j < P; ++j) moment[j] += row[j] * weighted_response;
      }
    }
  }
  if constexpr (kCross) std::copy(cross.begin(), cross.end(), out_cross);
  if constexpr (kMoment) std::copy(moment.begin(), moment.end(), out_moment);
}

// The sums of the rows each block lists, every one with working weight 1:
// select(start, count, offsets, response) writes the offsets k < count of the
// rows to add, ascending, and response[k] for each; it returns how many. A row
// left out adds what a row of weight 0 and response 0 adds, exact zeros, which
// change no sum (an accumulator that starts at +0 never holds -0) as long as
// every entry of x is finite.
template <int P, class SelectRows>
void accumulate_unit_rows_fixed(const Matrix& x, Eigen::Index begin, Eigen::Index end, SelectRows& select,
                                double* slot) {
  std::array<const double*, P> columns;
  for (int j = 0; j < P; ++j) columns[j] = x.col(j).data();
  std::array<double, P * P> cross{};
  std::array<double, P> moment{};
  std::array<int, kRowBlock> offsets;
  std::array<double, kRowBlock> response;
  for (Eigen::Index start = begin; start < end; start += kRowBlock) {
    const Eigen::Index count = std::min(kRowBlock, end - start);
    const int selected = select(start, count, offsets.data(), response.data());
    for (int t = 0; t < selected; ++t) {
      const int k = offsets[static_cast<std::size_t>(t)];
      const Eigen::Index r = start + k;
      constexpr double kWeight = 1.0;
      std::array<double, P> row;
#pragma GCC unroll 8
      for (int j = 0; j < P; ++j) row[j] = columns[j][r];
      std::array<double, P> scaled;
#pragma GCC unroll 8
      for (int i = 0; i < P; ++i) scaled[i] = row[i] * kWeight;
#pragma GCC unroll 8
      for (int j = 0; j < P; ++j) {
#pragma GCC unroll 8
        for (int i = 0; i < P; ++i) cross[j * P + i] += row[j] * scaled[i];
      }
      const double weighted_response = kWeight * response[static_cast<std::size_t>(k)];
#pragma GCC unroll 8
      for (int j = 0; j < P; ++j) moment[j] += row[j] * weighted_response;
    }
  }
  std::copy(cross.begin(), cross.end(), slot);
  std::copy(moment.begin(), moment.end(), slot + P * P);
}

// Any column count; cross and moment start at zero, scratch holds 2p entries.
template <Sums kSums, class BlockTerms>
void accumulate_any(const Matrix& x, Eigen::Index begin, Eigen::Index end, BlockTerms& block_terms, double* cross,
                    double* moment, double* scratch) {
  const Eigen::Index p = x.cols();
  double* row = scratch;
  double* scaled = scratch + p;
  std::array<double, kRowBlock> weight;
  std::array<double, kRowBlock> response;
  for (Eigen::Index start = begin; start < end; start += kRowBlock) {
    const Eigen::Index count = std::min(kRowBlock, end - start);
    block_terms(start, count, weight.data(), response.data());
    for (Eigen::Index k = 0; k < count; ++k) {
      const Eigen::Index r = start + k;
      for (Eigen::Index j = 0; j < p; ++j) row[j] = x(r, j);
      if constexpr (with_cross(kSums)) {
        for (Eigen::Index i = 0; i < p; ++i) scaled[i] = row[i] * weight[k];
        for (Eigen::Index j = 0; j < p; ++j) {
          double* column = cross + j * p;
          for (Eigen::Index i = 0; i < p; ++i) column[i] += row[j] * scaled[i];
        }
      }
      if constexpr (with_moment(kSums)) {
        const double weighted_response = weight[k] * response[k];
        for (Eigen::Index j = 0; j < p; ++j) moment[j] += row[j] * weighted_response;
      }
    }
  }
}

// One chunk's sums into slot: p * p cross products, p moments, 2p scratch.
template <Sums kSums, class BlockTerms>
void accumulate_chunk(const Matrix& x, Eigen::Index chunk, BlockTerms& block_terms, double* slot) {
  const Eigen::Index p = x.cols();
  const Eigen::Index begin = chunk * kRowChunk;
  const Eigen::Index end = std::min(x.rows(), begin + kRowChunk);
  double* cross = slot;
  double* moment = slot + p * p;
  with_fixed_columns(
      p, [&](auto cols) { accumulate_fixed<decltype(cols)::value, kSums>(x, begin, end, block_terms, cross, moment); },
      [&] {
        std::fill(slot, slot + p * p + p, 0.0);
        accumulate_any<kSums>(x, begin, end, block_terms, cross, moment, slot + p * p + p);
      });
}

// Every pass's sums over chunks: chunk_sums(c, slot) writes chunk c's p * p
// cross products and p moments into slot (which has 2p entries of scratch
// after them). A (p x p, already sized) unless kSums is kMoment and g (p
// entries) unless it is kCross. scratch is working storage kept by the caller
// between passes.
template <Sums kSums, class ChunkSums>
void sum_chunks(Eigen::Index rows, Eigen::Index p, ChunkSums&& chunk_sums, Matrix& a, double* g,
                std::vector<double>& scratch) {
  const Eigen::Index chunks = chunk_count(rows);
  const Eigen::Index per_chunk = p * p + 3 * p;
  const auto needed = static_cast<std::size_t>(chunks * per_chunk);
  if (scratch.size() < needed) scratch.resize(needed);
  double* slots = scratch.data();
  if (chunks == 1) {
    chunk_sums(Eigen::Index{0}, slots);
  } else {
#pragma omp parallel for schedule(dynamic, 1)
    for (Eigen::Index c = 0; c < chunks; ++c) chunk_sums(c, slots + c * per_chunk);
  }
  // Chunk 0 as it is, then the others added in order; the entries a pass does
  // not form are never read.
  const Eigen::Index first = with_cross(kSums) ? 0 : p * p;
  const Eigen::Index last = with_moment(kSums) ? p * p + p : p * p;
  for (Eigen::Index c = 1; c < chunks; ++c) {
    const double* slot = slots + c * per_chunk;
    for (Eigen::Index e = first; e < last; ++e) slots[e] += slot[e];
  }
  if constexpr (with_cross(kSums)) {
    for (Eigen::Index j = 0; j < p; ++j) {
      for (Eigen::Index i = 0; i < p; ++i) a(i, j) = slots[j * p + i];
    }
  }
  if constexpr (with_moment(kSums)) std::copy(slots + p * p, slots + p * p + p, g);
}

// The normal equations of x with the working terms of block_terms.
template <Sums kSums, class BlockTerms>
void accumulate_normal_equations(const Matrix& x, BlockTerms&& block_terms, Matrix& a, double* g,
                                 std::vector<double>& scratch) {
  sum_chunks<kSums>(
      x.rows(), x.cols(), [&](Eigen::Index c, double* slot) { accumulate_chunk<kSums>(x, c, block_terms, slot); }, a, g,
      scratch);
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

// X b for the rows start .. start + count - 1 into out, P columns. Each row's sum
// starts at 0 and takes the columns in order, X_rj * b_j added to it: the
// operations of Eigen's matrix-vector product for fewer than 128 columns, so the
// values are the same as x.middleRows(start, count) * b, without its set-up for
// every block. The rows are independent, so they go several at a time.
template <int P>
void linear_predictor_fixed(const Matrix& x, const Eigen::VectorXd& b, Eigen::Index start, Eigen::Index count,
                            double* out) {
  std::array<const double*, P> columns;
  std::array<double, P> coefficients;
  for (int j = 0; j < P; ++j) {
    columns[j] = x.col(j).data() + start;
    coefficients[j] = b[j];
  }
#pragma omp simd
  for (Eigen::Index k = 0; k < count; ++k) {
    double sum = 0.0;
#pragma GCC unroll 8
    for (int j = 0; j < P; ++j) sum += columns[j][k] * coefficients[j];
    out[k] = sum;
  }
}

inline void block_linear_predictor(const Matrix& x, const Eigen::VectorXd& b, Eigen::Index start, Eigen::Index count,
                                   double* out) {
  with_fixed_columns(
      x.cols(), [&](auto cols) { linear_predictor_fixed<decltype(cols)::value>(x, b, start, count, out); },
      [&] {
        Eigen::Map<Eigen::VectorXd> eta(out, count);
        eta.noalias() = x.middleRows(start, count) * b;
      });
}

}  // namespace hurdlekit::detail

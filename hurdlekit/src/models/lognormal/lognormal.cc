// Ridge-stabilised least squares of log cost over the positive rows, with Duan's
// smearing factor to turn log-scale predictions back into mean costs.
#include "hurdlekit/lognormal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "hurdlekit/column_stats.h"
#include "hurdlekit/matrix_ops.h"
#include "models/two_part/normal_equations.h"

namespace hurdlekit {
namespace {

// Fixed ridge on every coefficient but the intercept, which keeps the normal
// equations solvable when a non-intercept column is constant on the positive rows.
constexpr double kRidge = 1e-4;

// Whether any of the count values is NaN or infinite (x - x is then NaN, not 0);
// without an early exit, so the loop vectorises.
bool any_not_finite(const double* values, Eigen::Index count) {
  bool found = false;
  for (Eigen::Index k = 0; k < count; ++k) found |= (values[k] - values[k]) != 0.0;
  return found;
}

bool any_negative(const double* values, Eigen::Index count) {
  bool found = false;
  for (Eigen::Index k = 0; k < count; ++k) found |= values[k] < 0.0;
  return found;
}

struct ChunkChecks {
  bool not_finite = false;
  bool negative = false;
  std::uint64_t positive_count = 0;
};

// The mean is taken over at most this many rows, as column_mean counts them.
constexpr std::uint64_t kCountCap = 4294967295u;

// Writes the offsets k < count with cost[k] > 0 in ascending order; returns how
// many. Without a branch on the cost, whose sign follows no pattern.
int positive_rows_of_block(const double* cost, Eigen::Index count, int* positive) {
  int found = 0;
  for (Eigen::Index k = 0; k < count; ++k) {
    positive[found] = static_cast<int>(k);
    found += cost[k] > 0.0 ? 1 : 0;
  }
  return found;
}

}  // namespace

LognormalResult<LognormalFit> fit_lognormal(const ModelInput& input) {
  const Matrix& x = input.design;
  const Matrix& y = input.outcome;
  if (x.cols() == 0) return std::unexpected(LognormalError::Kind::EmptyDesign);
  if (y.cols() != 1) return std::unexpected(LognormalError::Kind::OutcomeNotColumn);
  const auto n = static_cast<std::size_t>(x.rows());
  if (x.rows() != y.rows()) {
    return std::unexpected(LognormalError::dimension_mismatch(n, static_cast<std::size_t>(y.rows())));
  }

  // Two passes over the rows in blocks, with no copy of the positive rows:
  // the input checks and the normal equations of ln y (a row with y = 0 takes
  // weight 0 and adds exact zeros), then the smearing factor from the
  // residuals. The first pass reads each block for its checks just before
  // accumulating it; its sums are only used once every check has passed.
  const Eigen::Index p = x.cols();
  const double* cost = y.data();
  // Chunks may run on threads of their own, so each keeps its own findings.
  const Eigen::Index chunks = detail::chunk_count(x.rows());
  std::vector<ChunkChecks> checks(static_cast<std::size_t>(chunks));
  // A block's checks, then its positive rows and their log costs.
  auto positive_log_rows = [&](Eigen::Index start, Eigen::Index count, int* positive, double* log_cost) {
    ChunkChecks& found_here = checks[static_cast<std::size_t>(start / detail::kRowChunk)];
    for (Eigen::Index j = 0; j < p; ++j) found_here.not_finite |= any_not_finite(x.col(j).data() + start, count);
    found_here.not_finite |= any_not_finite(cost + start, count);
    found_here.negative |= any_negative(cost + start, count);
    const int found = positive_rows_of_block(cost + start, count, positive);
    for (int t = 0; t < found; ++t) log_cost[positive[t]] = std::log(cost[start + positive[t]]);
    found_here.positive_count += static_cast<std::uint64_t>(found);
    return found;
  };
  // The same as terms of every row: weight 1 and ln y on the positive rows, 0
  // and 0 on the others.
  auto log_terms = [&](Eigen::Index start, Eigen::Index count, double* weight, double* log_cost) {
    std::array<int, detail::kRowBlock> positive;
    for (Eigen::Index k = 0; k < count; ++k) {
      weight[k] = 0.0;
      log_cost[k] = 0.0;
    }
    const int found = positive_log_rows(start, count, positive.data(), log_cost);
    for (int t = 0; t < found; ++t) weight[positive[static_cast<std::size_t>(t)]] = 1.0;
  };
  Matrix a(p, p);
  Matrix g(p, 1);
  std::vector<double> scratch;
  // Up to six columns only the positive rows are added: the others add zeros.
  // A non-finite entry fails a check, and the sums are then never used.
  detail::sum_chunks<detail::Sums::kCrossAndMoment>(
      x.rows(), p,
      [&](Eigen::Index c, double* slot) {
        const Eigen::Index begin = c * detail::kRowChunk;
        const Eigen::Index end = std::min(x.rows(), begin + detail::kRowChunk);
        detail::with_fixed_columns(
            p,
            [&](auto cols) {
              detail::accumulate_unit_rows_fixed<decltype(cols)::value>(x, begin, end, positive_log_rows, slot);
            },
            [&] { detail::accumulate_chunk<detail::Sums::kCrossAndMoment>(x, c, log_terms, slot); });
      },
      a, g.data(), scratch);
  bool not_finite = false;
  bool negative = false;
  std::uint64_t positive_count = 0;
  for (const ChunkChecks& chunk : checks) {
    not_finite |= chunk.not_finite;
    negative |= chunk.negative;
    positive_count += chunk.positive_count;
  }
  if (not_finite) return std::unexpected(LognormalError::Kind::NonFiniteInput);
  if (negative) return std::unexpected(LognormalError::Kind::NegativeOutcome);
  if (input.cluster_labels && input.cluster_labels->size() != n) {
    return std::unexpected(LognormalError::cluster_labels_mismatch(input.cluster_labels->size(), n));
  }
  if (positive_count == 0) return std::unexpected(LognormalError::Kind::NoPositiveOutcomes);
  a += penalty_matrix(static_cast<std::size_t>(p), true, kRidge);
  auto b = solve_linear_system(a, g);
  if (!b) return std::unexpected(LognormalError::Kind::LinearSolveFailed);

  const Eigen::VectorXd coefficients = *b;
  // Each chunk's sum from zero, the chunks' sums added in order.
  std::vector<double> sums(static_cast<std::size_t>(chunks), 0.0);
  auto sum_chunk = [&](Eigen::Index c) {
    const Eigen::Index end = std::min(x.rows(), (c + 1) * detail::kRowChunk);
    double sum = 0.0;
    for (Eigen::Index start = c * detail::kRowChunk; start < end; start += detail::kRowBlock) {
      const Eigen::Index count = std::min(detail::kRowBlock, end - start);
      std::array<int, detail::kRowBlock> positive;
      std::array<double, detail::kRowBlock> eta;
      const int found = positive_rows_of_block(cost + start, count, positive.data());
      detail::block_linear_predictor(x, coefficients, start, count, eta.data());
      for (int t = 0; t < found; ++t) {
        const int k = positive[static_cast<std::size_t>(t)];
        sum += std::exp(std::log(cost[start + k]) - eta[static_cast<std::size_t>(k)]);
      }
    }
    sums[static_cast<std::size_t>(c)] = sum;
  };
  if (chunks == 1) {
    sum_chunk(0);
  } else {
#pragma omp parallel for schedule(dynamic, 1)
    for (Eigen::Index c = 0; c < chunks; ++c) sum_chunk(c);
  }
  double sum = sums[0];
  for (std::size_t c = 1; c < sums.size(); ++c) sum += sums[c];
  LognormalFit fit;
  fit.smearing_factor = sum / static_cast<double>(std::min(positive_count, kCountCap));
  fit.coefficients = std::move(*b);
  return fit;
}

Matrix lognormal_predict(const LognormalFit& fit, const Matrix& design) {
  if (design.cols() != fit.coefficients.rows()) {
    return Matrix::Constant(design.rows(), 1, std::numeric_limits<double>::quiet_NaN());
  }
  const Matrix eta = design * fit.coefficients;
  const double smearing = fit.smearing_factor;
  return map_elements(eta, [smearing](double value) { return std::exp(value) * smearing; });
}

}  // namespace hurdlekit

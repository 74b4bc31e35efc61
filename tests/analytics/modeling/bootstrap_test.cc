/*
 * Tests the bootstrap of the adjusted mean difference in three parts: the seeded index stream, the
 * nearest-rank quantile, and the resampling itself. The index stream is pinned to fixed values
 * from a reference stream for seeds 42 and 53. The quantile tests check the rank rule
 * round((m−1)·p) and its edge cases. The bootstrap is checked against recompute, which draws every
 * resample in turn from one ChaCha12Rng with the same seed, refits it with fit_models_for_outcome,
 * and keeps the finite estimates. expect_interval then rebuilds the interval from those estimates
 * and compares it bit for bit.
 */
#include "analytics/modeling/bootstrap.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "analytics/modeling/modeling_fixture.h"
#include "analytics/modeling/outcome_model_fit.h"

namespace corvane {
namespace {

using fixtures::ModelPanelRecipe;
using fixtures::PanelFixture;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// --- the resampling stream, against tools/chacha-reference (--bootstrap) ---

std::vector<std::size_t> draw(platform::ChaCha12Rng& rng, std::uint64_t n, std::size_t count) {
  // draw_bootstrap_indices fills the preallocated vector with count indices below n and advances
  // rng. Consecutive calls on the same rng therefore continue one stream.
  std::vector<std::size_t> indices(count);
  draw_bootstrap_indices(rng, n, indices);
  return indices;
}

TEST(BootstrapIndices, TwentyRowsMatchTheReferenceStream) {
  struct Case {
    std::uint64_t seed;
    std::vector<std::size_t> first_two_draws;
  };
  const Case cases[] = {
      {42, {2,  10, 4,  10, 17, 12, 19, 8, 19, 0,  12, 8, 6,  14, 3, 16, 12, 2, 9,  0,
            16, 18, 11, 10, 17, 7,  14, 2, 16, 10, 16, 4, 12, 0,  3, 10, 9,  1, 13, 12}},
      {53, {13, 8,  10, 9, 17, 10, 7, 6,  12, 8,  18, 12, 8,  18, 9, 12, 7, 4,  7,  6,
            14, 13, 12, 8, 9,  16, 6, 19, 10, 14, 5,  10, 16, 12, 5, 3,  0, 12, 14, 2}},
  };
  for (const Case& c : cases) {
    platform::ChaCha12Rng rng(c.seed);
    // The second draw starts where the first one left the generator, so the 40 expected values
    // check both the draws and the state carried between them.
    std::vector<std::size_t> both = draw(rng, 20, 20);
    const std::vector<std::size_t> second = draw(rng, 20, 20);
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_EQ(both, c.first_two_draws) << c.seed;
  }
}

TEST(BootstrapIndices, MillionRowDrawsMatchTheReferenceStream) {
  struct Case {
    std::uint64_t seed;
    std::vector<std::size_t> first, last;
    std::uint64_t sum;
    std::vector<std::size_t> next_draw_first;
  };
  const Case cases[] = {
      {42,
       {133410, 526558, 248739, 542726, 868429},
       {926987, 252824, 20490, 517025, 385},
       499775640241ULL,
       {499377, 253799, 377147, 576429, 239298}},
      {53,
       {671047, 412105, 542936, 486210, 868103},
       {566863, 167587, 403660, 770734, 51303},
       499853849163ULL,
       {427222, 699600, 586350, 281397, 389389}},
  };
  // A row count of 1,000,003 makes the stream long. The sum catches any index in the middle that
  // differs from the reference, which the first and last five values cannot see.
  constexpr std::uint64_t kRows = 1'000'003;
  for (const Case& c : cases) {
    platform::ChaCha12Rng rng(c.seed);
    const std::vector<std::size_t> indices = draw(rng, kRows, kRows);
    EXPECT_EQ(std::vector(indices.begin(), indices.begin() + 5), c.first);
    EXPECT_EQ(std::vector(indices.end() - 5, indices.end()), c.last);
    EXPECT_EQ(std::accumulate(indices.begin(), indices.end(), std::uint64_t{0}), c.sum);
    // The next draw continues the stream, including every second word taken.
    EXPECT_EQ(draw(rng, kRows, 5), c.next_draw_first) << c.seed;
  }
}

// --- quantiles ---

TEST(QuantileNearestRank, RanksByListLength) {
  struct Case {
    std::size_t m;
    std::size_t low_rank, high_rank;
  };
  for (const Case& c :
       {Case{20, 0, 19}, Case{21, 1, 20}, Case{100, 2, 97}, Case{200, 5, 194}, Case{1, 0, 0}}) {
    std::vector<double> values(c.m);
    // Values equal to their rank, shuffled deterministically.
    for (std::size_t i = 0; i < c.m; ++i) values[i] = static_cast<double>((i * 7919) % c.m);
    EXPECT_EQ(quantile_nearest_rank(values, 0.025), static_cast<double>(c.low_rank)) << c.m;
    EXPECT_EQ(quantile_nearest_rank(values, 0.975), static_cast<double>(c.high_rank)) << c.m;
  }
}

TEST(QuantileNearestRank, EdgesOfPAndTheTotalOrder) {
  std::vector<double> empty;
  EXPECT_FALSE(quantile_nearest_rank(empty, 0.5));
  std::vector<double> values = {3, 1, 2};
  // A p below 0 or above 1 is clamped to the smallest or the largest value, and a NaN p gives the
  // smallest value. An empty list gives no value.
  EXPECT_EQ(quantile_nearest_rank(values, -4), 1);
  EXPECT_EQ(quantile_nearest_rank(values, 9), 3);
  EXPECT_EQ(quantile_nearest_rank(values, kNaN), 1);
  // (3−1)·0.25 = 0.5 rounds to index 1 of the sorted values {1, 2, 3}, which is 2.
  EXPECT_EQ(quantile_nearest_rank(values, 0.25), 2);  // 0.5 rounds away from zero
  std::vector<double> zeros = {0.0, -0.0};
  // The sort uses a total order in which −0.0 comes before 0.0, so rank 0 is the negative zero.
  EXPECT_TRUE(std::signbit(*quantile_nearest_rank(zeros, 0)));
  EXPECT_FALSE(std::signbit(*quantile_nearest_rank(zeros, 1)));
  std::vector<double> wide = {kInf, -kInf, 0};
  EXPECT_EQ(quantile_nearest_rank(wide, 0), -kInf);
}

// --- the bootstrap ---

// Rebuilds each resample as its own row list from the same stream and fits it
// as the point estimate is fitted, collecting the finite estimates draw by draw.
struct Recomputed {
  std::vector<double> two_part, lognormal;
};
Recomputed recompute(const std::vector<PersonYearPanelRow>& rows, std::uint64_t draws,
                     std::uint64_t seed) {
  Recomputed out;
  platform::ChaCha12Rng rng(seed);
  for (std::uint64_t b = 0; b < draws; ++b) {
    std::vector<PersonYearPanelRow> resample;
    // Each resample takes rows.size() indices from the one generator. Draw b therefore sees the
    // stream exactly as the bootstrap's draw b should.
    for (std::size_t index : draw(rng, rows.size(), rows.size())) resample.push_back(rows[index]);
    const OutcomeModelResult fit = fit_models_for_outcome(resample, outcome_total_cost);
    if (fit.two_part_amd && std::isfinite(*fit.two_part_amd))
      out.two_part.push_back(*fit.two_part_amd);
    if (fit.lognormal_amd && std::isfinite(*fit.lognormal_amd)) {
      out.lognormal.push_back(*fit.lognormal_amd);
    }
  }
  return out;
}

// Rebuilds the expected interval from the recomputed estimates with the nearest-rank rule and
// compares the ends through bit_cast. Any difference in the last bit fails, and so does a
// difference between 0.0 and −0.0. If no draw produced an estimate, there must be no interval.
void expect_interval(const BootstrapResult& result, std::vector<double> estimates,
                     std::uint64_t draws) {
  EXPECT_EQ(result.requested_draws, draws);
  EXPECT_EQ(result.successful_draws, estimates.size());
  if (estimates.empty()) {
    EXPECT_FALSE(result.ci);
    return;
  }
  std::ranges::sort(estimates);
  const auto rank = [&](double p) {
    return static_cast<std::size_t>(std::round(static_cast<double>(estimates.size() - 1) * p));
  };
  ASSERT_TRUE(result.ci);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(result.ci->first),
            std::bit_cast<std::uint64_t>(estimates[rank(0.025)]));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(result.ci->second),
            std::bit_cast<std::uint64_t>(estimates[rank(0.975)]));
}

TEST(Bootstrap, GateBelowTwentyRowsOrDraws) {
  // 19 rows, 19 draws, and zero of both all fall below the threshold. In each case both models
  // report no interval and no successful draw, yet they still record the requested count.
  for (const auto& [rows, draws] : {std::pair{19, 100}, std::pair{20, 19}, std::pair{0, 0}}) {
    PanelFixture panel;
    fixtures::add_model_rows(panel, {.rows = static_cast<std::size_t>(rows)});
    const BootstrapResults results =
        bootstrap_adjusted_mean_difference(panel.rows(), outcome_total_cost, draws, 42);
    for (const BootstrapResult& result : {results.two_part, results.lognormal}) {
      EXPECT_FALSE(result.ci);
      EXPECT_EQ(result.successful_draws, 0U);
      EXPECT_EQ(result.requested_draws, static_cast<std::uint64_t>(draws));
    }
  }
}

TEST(Bootstrap, TwentyRowsTwentyDrawsSpanTheSmallestToLargestEstimate) {
  PanelFixture panel;
  fixtures::add_model_rows(panel, {.rows = 20});
  const BootstrapResults results =
      bootstrap_adjusted_mean_difference(panel.rows(), outcome_total_cost, 20, 42);
  const Recomputed expected = recompute(panel.rows(), 20, 42);
  // With twenty estimates, rank(0.025) = round(19·0.025) = 0 and rank(0.975) = round(18.525) = 19.
  // The interval then spans the smallest to the largest estimate, provided every draw succeeded,
  // which this assertion ensures.
  ASSERT_EQ(expected.lognormal.size(), 20U);
  expect_interval(results.two_part, expected.two_part, 20);
  expect_interval(results.lognormal, expected.lognormal, 20);
  EXPECT_EQ(results.lognormal.ci->first, *std::ranges::min_element(expected.lognormal));
  EXPECT_EQ(results.lognormal.ci->second, *std::ranges::max_element(expected.lognormal));
}

TEST(Bootstrap, DrawForDrawAgainstSeparateResamplesAcrossBatches) {
  // More draws than one batch, with only a few exposed rows so that some
  // resamples hold one exposure group and yield nothing.
  PanelFixture panel;
  fixtures::add_model_rows(panel, {.rows = 45, .exposed_every = 15});
  const BootstrapResults results =
      bootstrap_adjusted_mean_difference(panel.rows(), outcome_total_cost, 101, 73);
  const Recomputed expected = recompute(panel.rows(), 101, 73);
  // At least one resample failed, so the successful count is checked below the requested count.
  EXPECT_LT(expected.lognormal.size(), 101U);
  expect_interval(results.two_part, expected.two_part, 101);
  expect_interval(results.lognormal, expected.lognormal, 101);
}

TEST(Bootstrap, EveryOutcomePositiveGivesNoTwoPartInterval) {
  PanelFixture panel;
  // Costs run from 10 to 39, so no outcome is zero. The two-part model then succeeds in no draw,
  // while the log-normal model succeeds in all 25.
  fixtures::add_model_rows(panel, {.rows = 30, .cost = [](std::size_t i) { return 10.0 + i; }});
  const BootstrapResults results =
      bootstrap_adjusted_mean_difference(panel.rows(), outcome_total_cost, 25, 42);
  EXPECT_FALSE(results.two_part.ci);
  EXPECT_EQ(results.two_part.successful_draws, 0U);
  EXPECT_EQ(results.two_part.requested_draws, 25U);
  EXPECT_TRUE(results.lognormal.ci);
  EXPECT_EQ(results.lognormal.successful_draws, 25U);
}

TEST(Bootstrap, ThreadCountChangesNothingAndRowOrderDoes) {
  PanelFixture panel;
  fixtures::add_model_rows(panel, {.rows = 200});
  const auto run = [&](int threads) {
    // The previous maximum thread count is restored after each run, so the other tests keep their
    // thread setting.
    const int before = omp_get_max_threads();
    omp_set_num_threads(threads);
    const BootstrapResults results =
        bootstrap_adjusted_mean_difference(panel.rows(), outcome_total_cost, 70, 83);
    omp_set_num_threads(before);
    return results;
  };
  const BootstrapResults one = run(1);
  const BootstrapResults four = run(4);
  ASSERT_TRUE(one.two_part.ci && four.two_part.ci && one.lognormal.ci && four.lognormal.ci);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(one.two_part.ci->first),
            std::bit_cast<std::uint64_t>(four.two_part.ci->first));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(one.two_part.ci->second),
            std::bit_cast<std::uint64_t>(four.two_part.ci->second));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(one.lognormal.ci->first),
            std::bit_cast<std::uint64_t>(four.lognormal.ci->first));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(one.lognormal.ci->second),
            std::bit_cast<std::uint64_t>(four.lognormal.ci->second));
  EXPECT_EQ(one.two_part.successful_draws, four.two_part.successful_draws);

  // The same indices now pick different rows, so the interval moves. This shows that the result
  // depends on row order even though it does not depend on the thread count.
  std::vector<PersonYearPanelRow> reversed(panel.rows().rbegin(), panel.rows().rend());
  const BootstrapResults other =
      bootstrap_adjusted_mean_difference(reversed, outcome_total_cost, 70, 83);
  ASSERT_TRUE(other.lognormal.ci);
  EXPECT_NE(other.lognormal.ci->first, one.lognormal.ci->first);
}

}  // namespace
}  // namespace corvane

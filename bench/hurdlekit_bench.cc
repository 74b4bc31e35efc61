// Speed of the cost models on the "large" recipe of tools/r-reference/datasets.R
// (intercept, a 20% exposure, follow-up year 0-9, sex; about half the rows with a
// heavy-tailed positive cost), at 10^4, 10^5 and 10^6 rows. The two-part fit uses
// the options the modeling stage uses. tools/r-reference/glm_ratio runs this
// beside R's glm on the same data.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>

#include "common/openmp_passive_wait.h"
#include "hurdlekit/hurdlekit.h"

namespace {

using hurdlekit::Matrix;

// The generator of datasets.R: MINSTD draws, five per row.
hurdlekit::ModelInput large_recipe(std::int64_t rows) {
  std::uint64_t state = 123456789;
  auto next = [&state] {
    // MINSTD step: state stays below 2^31, so the product fits in 64 bits, and a nonzero seed with
    // the prime modulus never yields 0, so every draw lies strictly between 0 and 1.
    state = state * 16807u % 2147483647u;
    return static_cast<double>(state) / 2147483647.0;
  };
  hurdlekit::ModelInput input{Matrix(rows, 4), Matrix(rows, 1), std::nullopt, std::nullopt};
  for (Eigen::Index r = 0; r < rows; ++r) {
    // Five draws per row in this fixed order; reordering or skipping one changes every later row.
    const double u_e = next(), u_y = next(), u_s = next(), u_p = next(), u_c = next();
    const double exposure = u_e < 0.2 ? 1.0 : 0.0;
    const double year = std::floor(10.0 * u_y);
    const double male = u_s < 0.5 ? 1.0 : 0.0;
    // Ranges from 0.27 (unexposed, year 0, male) to 0.87 (exposed, year 9, female: 0.35 + 0.25 +
    // 0.27).
    const double p_positive = 0.35 + 0.25 * exposure + 0.03 * year - 0.08 * male;
    // For example, exposed, year 9, male: 200 × 1.6 × 1.45 × 1.3 = 603.2.
    const double mean = 200.0 * (1.0 + 0.6 * exposure) * (1.0 + 0.05 * year) * (1.0 + 0.3 * male);
    input.design.row(r) << 1.0, exposure, year, male;
    // Dividing by sqrt(u_c) gives the heavy tail: u_c = 0.25 yields exactly the mean, and smaller
    // draws give larger costs; u_c is never 0, so no division by zero.
    input.outcome(r, 0) = u_p < p_positive ? mean * 0.5 / std::sqrt(u_c) : 0.0;
  }
  return input;
}

const hurdlekit::ModelInput& data(std::int64_t rows) {
  // Each size is generated once, before any timed loop, and shared by both benchmarks and all
  // repetitions; references into the map stay valid as sizes are added.
  static std::map<std::int64_t, hurdlekit::ModelInput> cache;
  auto it = cache.find(rows);
  if (it == cache.end()) it = cache.emplace(rows, large_recipe(rows)).first;
  return it->second;
}

hurdlekit::TwoPartOptions modeling_stage_options() {
  hurdlekit::TwoPartOptions options;
  options.penalty = hurdlekit::Penalty::Ridge{1e-4, true};
  options.max_iter = 50;
  options.tol = 1e-6;
  options.min_weight = 1e-6;
  options.robust = false;
  return options;
}

void BM_FitTwoPart(benchmark::State& state) {
  const auto& input = data(state.range(0));
  const auto options = modeling_stage_options();
  // Only the last iteration's counts are reported.
  std::size_t logistic_steps = 0, gamma_steps = 0;
  for (auto _ : state) {
    auto fit = hurdlekit::fit_two_part(input, options);
    if (!fit) {
      state.SkipWithError(fit.error().message().c_str());
      return;
    }
    logistic_steps = fit->logistic_iterations;
    gamma_steps = fit->gamma_iterations;
    benchmark::DoNotOptimize(fit->gamma_coefficients.data());
  }
  state.counters["logistic_steps"] = static_cast<double>(logistic_steps);
  state.counters["gamma_steps"] = static_cast<double>(gamma_steps);
  // One item per row, so items_per_second reads as rows fitted per second.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FitLognormal(benchmark::State& state) {
  const auto& input = data(state.range(0));
  for (auto _ : state) {
    auto fit = hurdlekit::fit_lognormal(input);
    if (!fit) {
      state.SkipWithError(fit.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(fit->smearing_factor);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Wall-clock time is used, not the main thread's CPU time.
BENCHMARK(BM_FitTwoPart)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FitLognormal)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

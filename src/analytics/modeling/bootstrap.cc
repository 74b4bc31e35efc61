#include "analytics/modeling/bootstrap.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <omp.h>

#include "analytics/modeling/outcome_model_fit.h"
#include "analytics/modeling/outcome_model_input.h"
#include "analytics/modeling/total_order.h"
#include "platform/random/uniform_index.h"

namespace corvane {
namespace {

// Resamples drawn ahead and fitted together: up to kBatch, as far as the index
// lists of two batches (the one fitted and the one drawn) fit in kIndexBudget
// entries, but never fewer than kPerThread per thread (up to kBatch) nor one
// per thread. The threads wait for each other at the end of a batch, and one
// of them first draws the next one, so a batch of one or two resamples per
// thread (as the budget gives for large panels) leaves most of them idle for
// much of it.
constexpr std::size_t kBatch = 32;
constexpr std::size_t kIndexBudget = std::size_t{1} << 22;
constexpr std::size_t kPerThread = 4;

std::size_t batch_size(std::uint64_t draws, std::size_t threads, std::size_t n) {
  const std::size_t budget = std::max(kIndexBudget / (2 * n), kPerThread * threads);
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(draws, std::max(threads, std::min(kBatch, budget))));
}

std::uint64_t saturating_rank(double k) {
  if (!(k > 0)) return 0;  // NaN too
  if (k >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(k);
}

BootstrapResult interval_of(std::vector<double>& estimates, std::uint64_t draws) {
  BootstrapResult result;
  result.requested_draws = draws;
  result.successful_draws = estimates.size();
  if (!estimates.empty()) {
    const double low = *quantile_nearest_rank(estimates, 0.025);
    const double high = *quantile_nearest_rank(estimates, 0.975);
    result.ci = std::pair{low, high};
  }
  return result;
}

}  // namespace

void draw_bootstrap_indices(platform::ChaCha12Rng& rng, std::uint64_t n,
                            std::vector<std::size_t>& indices) {
  for (std::size_t& index : indices)
    index = static_cast<std::size_t>(platform::uniform_index(rng, n));
}

std::optional<double> quantile_nearest_rank(std::vector<double>& values, double p) {
  if (values.empty()) return std::nullopt;
  const double clamped = std::clamp(p, 0.0, 1.0);
  const double k = std::round(static_cast<double>(values.size() - 1) * clamped);
  const std::uint64_t rank = std::min<std::uint64_t>(saturating_rank(k), values.size() - 1);
  const auto nth = values.begin() + static_cast<std::ptrdiff_t>(rank);
  std::nth_element(values.begin(), nth, values.end(), total_order_less);
  return *nth;
}

BootstrapResults bootstrap_adjusted_mean_difference(std::span<const PersonYearPanelRow> rows,
                                                    OutcomeAccessor accessor, std::uint64_t draws,
                                                    std::uint64_t seed) {
  BootstrapResults out;
  out.two_part.requested_draws = draws;
  out.lognormal.requested_draws = draws;
  const std::size_t n = rows.size();
  if (n < kMinBootstrapRows || draws < kMinBootstrapDraws) return out;

  platform::ChaCha12Rng rng(seed);
  const std::vector<OutcomeRowValues> values = outcome_row_values(rows, accessor);
  // With few covariate patterns (always, for follow-up years and sex), the
  // resamples' predictions go by pattern, without counterfactual designs.
  const std::optional<CovariatePatterns> patterns = covariate_patterns(values);
  std::vector<double> two_part;
  std::vector<double> lognormal;

  // The index lists of a batch are drawn in draw order from the one generator
  // before any of them is fitted, and the estimates are collected in draw order,
  // so the threads change nothing. One thread draws the next batch's lists
  // while the others fit the current batch; the two batches share the budget.
  const auto threads = static_cast<std::size_t>(omp_get_max_threads());
  const std::size_t batch = batch_size(draws, threads, n);
  std::vector<std::vector<std::size_t>> current(batch, std::vector<std::size_t>(n));
  std::vector<std::vector<std::size_t>> next(batch, std::vector<std::size_t>(n));
  std::vector<AdjustedMeanDifferences> estimates(batch);
  // One prepared input per thread; its matrices keep their storage across draws.
  std::vector<OutcomeModelInput> workspaces(threads);

  const auto batch_after = [&](std::uint64_t done) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(draws - done, batch));
  };
  for (std::size_t b = 0; b < batch_after(0); ++b) draw_bootstrap_indices(rng, n, current[b]);
  for (std::uint64_t done = 0; done < draws;) {
    const std::size_t count = batch_after(done);
    const std::size_t next_count = batch_after(done + count);

#pragma omp parallel default(none) \
    shared(rng, n, next, next_count, current, count, workspaces, estimates, values, patterns)
    {
#pragma omp single nowait
      for (std::size_t b = 0; b < next_count; ++b) draw_bootstrap_indices(rng, n, next[b]);

#pragma omp for schedule(dynamic, 1) nowait
      for (std::size_t b = 0; b < count; ++b) {
        OutcomeModelInput& input = workspaces[static_cast<std::size_t>(omp_get_thread_num())];
        estimates[b] = {};
        const OutcomeRows resample{values, &current[b]};
        if (!patterns) {
          if (prepare_outcome_model_input(resample, input)) {
            estimates[b] = fit_cost_model_estimates(input);
          }
        } else if (prepare_outcome_model_input(resample, input, CounterfactualDesigns::kSkip)) {
          estimates[b] = fit_cost_model_estimates(input, *patterns, resample);
        }
      }
    }

    for (std::size_t b = 0; b < count; ++b) {
      if (estimates[b].two_part && std::isfinite(*estimates[b].two_part)) {
        two_part.push_back(*estimates[b].two_part);
      }
      if (estimates[b].lognormal && std::isfinite(*estimates[b].lognormal)) {
        lognormal.push_back(*estimates[b].lognormal);
      }
    }
    done += count;
    std::swap(current, next);
  }

  out.two_part = interval_of(two_part, draws);
  out.lognormal = interval_of(lognormal, draws);
  return out;
}

}  // namespace corvane

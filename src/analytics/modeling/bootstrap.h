#pragma once
// Percentile intervals of the two adjusted mean differences: B resamples of the
// rows, uniformly with replacement from one seeded generator, each fitted as the
// point estimate is, and the 2.5 % and 97.5 % nearest-rank quantiles of the
// finite estimates.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "analytics/modeling/outcome_accessor.h"
#include "analytics/panels/person_year_panel.h"
#include "platform/random/seeded_generator.h"

namespace corvane {

struct BootstrapResult {
  std::optional<std::pair<double, double>> ci;  // absent without a finite estimate
  std::uint64_t successful_draws = 0;
  std::uint64_t requested_draws = 0;
};

struct BootstrapResults {
  BootstrapResult two_part;
  BootstrapResult lognormal;
};

// Fewer rows or draws than this give no interval and draw nothing.
inline constexpr std::uint64_t kMinBootstrapRows = 20;
inline constexpr std::uint64_t kMinBootstrapDraws = 20;

// Never fails. The resamples depend on the seed and the number of rows alone;
// the results are the same whether the draws are fitted on one thread or many.
BootstrapResults bootstrap_adjusted_mean_difference(std::span<const PersonYearPanelRow> rows,
                                                    OutcomeAccessor accessor, std::uint64_t draws,
                                                    std::uint64_t seed);

// One resample's row positions: indices.size() uniform indices in [0, n), drawn
// one after another.
void draw_bootstrap_indices(platform::ChaCha12Rng& rng, std::uint64_t n,
                            std::vector<std::size_t>& indices);

// The value of rank round((len - 1) * clamp(p, 0, 1)) (halves away from zero, a
// NaN p giving rank 0) in the IEEE total order; absent for an empty list.
// Reorders `values`.
std::optional<double> quantile_nearest_rank(std::vector<double>& values, double p);

}  // namespace corvane

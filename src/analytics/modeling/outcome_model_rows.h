#pragma once
// The two model-table rows of one outcome, from its point fit and bootstrap.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "analytics/modeling/bootstrap.h"
#include "analytics/modeling/outcome_model_fit.h"
#include "analytics/modeling/two_part_model_row.h"

namespace corvane {

// "not_applicable" when the two-part error text begins with "not_applicable:",
// else "ok" with a two-part estimate, else "fit_failed".
std::string fit_status_label(const OutcomeModelResult& result);

// What names an outcome in its rows.
struct OutcomeLabels {
  std::string endpoint;
  std::optional<std::string> component;
  std::optional<double> discount_rate;
};

// The "two_part" row, then the "lognormal" row. A row without an estimate (NaN)
// has no interval either, whatever the bootstrap gave.
std::array<TwoPartModelRow, 2> outcome_model_rows(const OutcomeLabels& labels,
                                                  const OutcomeModelResult& point,
                                                  const BootstrapResults& bootstrap);

// The bootstrap seed of a cumulative outcome: seed + 11 + trunc(rate * 1000),
// the product saturated to [0, 2^64 - 1] (a NaN rate adding 0), wrapping mod 2^64.
std::uint64_t cumulative_bootstrap_seed(std::uint64_t seed, double rate);

// Every component outcome shares seed + 31 (mod 2^64).
std::uint64_t component_bootstrap_seed(std::uint64_t seed);

// max(50, bootstrap_iter / 2).
std::uint64_t component_bootstrap_draws(std::uint64_t bootstrap_iter);

}  // namespace corvane

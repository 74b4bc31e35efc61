#pragma once
// One fitted model of one outcome, a line of the three model tables.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "tables/column.h"

namespace corvane {

struct TwoPartModelRow {
  std::string endpoint;  // "annual_person_year_total_cost", "cumulative_10y" or "component"
  std::optional<std::string> component;  // component models only
  std::optional<double> discount_rate;   // cumulative models only
  std::string model;                     // "two_part" or "lognormal"
  std::uint64_t n_rows = 0;
  std::uint64_t n_positive = 0;
  double adjusted_mean_diff = 0;  // NaN when the point fit gave no estimate
  std::optional<double> ci_low;   // present exactly when ci_high is
  std::optional<double> ci_high;
  std::string fit_status;  // "ok", "fit_failed" or "not_applicable"
  std::optional<std::string> fit_error;
  std::uint64_t bootstrap_successful_draws = 0;
  std::uint64_t bootstrap_requested_draws = 0;

  static constexpr auto columns = std::make_tuple(
      column("endpoint", &TwoPartModelRow::endpoint),
      column("component", &TwoPartModelRow::component),
      column("discount_rate", &TwoPartModelRow::discount_rate),
      column("model", &TwoPartModelRow::model), column("n_rows", &TwoPartModelRow::n_rows),
      column("n_positive", &TwoPartModelRow::n_positive),
      column("adjusted_mean_diff", &TwoPartModelRow::adjusted_mean_diff),
      column("ci_low", &TwoPartModelRow::ci_low), column("ci_high", &TwoPartModelRow::ci_high),
      column("fit_status", &TwoPartModelRow::fit_status),
      column("fit_error", &TwoPartModelRow::fit_error),
      column("bootstrap_successful_draws", &TwoPartModelRow::bootstrap_successful_draws),
      column("bootstrap_requested_draws", &TwoPartModelRow::bootstrap_requested_draws));

  bool operator==(const TwoPartModelRow&) const = default;
};

}  // namespace corvane

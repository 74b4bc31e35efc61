#pragma once
// One outcome's model-input diagnostics, a line of protocol_model_input_diagnostics:
// the outcome values as read, before any clamping or check.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "tables/column.h"

namespace corvane {

struct ModelInputDiagnosticsRow {
  std::string endpoint;
  std::optional<std::string> component;
  std::optional<double> discount_rate;
  std::uint64_t n_rows = 0;
  std::uint64_t n_finite = 0;
  std::uint64_t n_non_finite = 0;
  std::uint64_t n_negative = 0;
  std::uint64_t n_zero = 0;  // negative zero included
  std::uint64_t n_positive = 0;
  double positive_share = 0;  // of the finite values; 0 when there are none
  double zero_share = 0;
  double mean_outcome = 0;  // NaN when no value is finite
  double sd_outcome = 0;    // population standard deviation
  double min_outcome = 0;
  double max_outcome = 0;
  std::uint64_t n_unique_values = 0;  // distinct bit patterns

  static constexpr auto columns =
      std::make_tuple(column("endpoint", &ModelInputDiagnosticsRow::endpoint),
                      column("component", &ModelInputDiagnosticsRow::component),
                      column("discount_rate", &ModelInputDiagnosticsRow::discount_rate),
                      column("n_rows", &ModelInputDiagnosticsRow::n_rows),
                      column("n_finite", &ModelInputDiagnosticsRow::n_finite),
                      column("n_non_finite", &ModelInputDiagnosticsRow::n_non_finite),
                      column("n_negative", &ModelInputDiagnosticsRow::n_negative),
                      column("n_zero", &ModelInputDiagnosticsRow::n_zero),
                      column("n_positive", &ModelInputDiagnosticsRow::n_positive),
                      column("positive_share", &ModelInputDiagnosticsRow::positive_share),
                      column("zero_share", &ModelInputDiagnosticsRow::zero_share),
                      column("mean_outcome", &ModelInputDiagnosticsRow::mean_outcome),
                      column("sd_outcome", &ModelInputDiagnosticsRow::sd_outcome),
                      column("min_outcome", &ModelInputDiagnosticsRow::min_outcome),
                      column("max_outcome", &ModelInputDiagnosticsRow::max_outcome),
                      column("n_unique_values", &ModelInputDiagnosticsRow::n_unique_values));

  bool operator==(const ModelInputDiagnosticsRow&) const = default;
};

}  // namespace corvane

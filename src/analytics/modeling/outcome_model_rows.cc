/*
 * Assembles the two model-table rows of an outcome from its point fit and bootstrap results, and
 * derives the bootstrap seeds and draw counts used for cumulative and component outcomes.
 * model_row copies labels and counts, writes NaN for a missing estimate and attaches the bootstrap
 * interval only next to an estimate.
 */
#include "analytics/modeling/outcome_model_rows.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace corvane {
namespace {

TwoPartModelRow model_row(const OutcomeLabels& labels, std::string model,
                          const OutcomeModelResult& point, std::optional<double> amd,
                          std::optional<std::string> error, std::string status,
                          const BootstrapResult& bootstrap) {
  TwoPartModelRow row;
  row.endpoint = labels.endpoint;
  row.component = labels.component;
  row.discount_rate = labels.discount_rate;
  row.model = std::move(model);
  row.n_rows = point.n_rows;
  row.n_positive = point.n_positive;
  row.adjusted_mean_diff = amd.value_or(std::numeric_limits<double>::quiet_NaN());
  // An interval is shown only around an estimate: without one, the draws in
  // which the model happened to fit describe nothing that is reported.
  if (bootstrap.ci && !std::isnan(row.adjusted_mean_diff)) {
    row.ci_low = bootstrap.ci->first;
    row.ci_high = bootstrap.ci->second;
  }
  row.fit_status = std::move(status);
  row.fit_error = std::move(error);
  row.bootstrap_successful_draws = bootstrap.successful_draws;
  row.bootstrap_requested_draws = bootstrap.requested_draws;
  return row;
}

}  // namespace

std::string fit_status_label(const OutcomeModelResult& result) {
  // Only the two-part error can carry the not_applicable prefix, so only that row can get this
  // status.
  if (result.two_part_error &&
      std::string_view(*result.two_part_error).starts_with("not_applicable:")) {
    return "not_applicable";
  }
  return result.two_part_amd ? "ok" : "fit_failed";
}

std::array<TwoPartModelRow, 2> outcome_model_rows(const OutcomeLabels& labels,
                                                  const OutcomeModelResult& point,
                                                  const BootstrapResults& bootstrap) {
  return {model_row(labels, "two_part", point, point.two_part_amd, point.two_part_error,
                    fit_status_label(point), bootstrap.two_part),
          model_row(labels, "lognormal", point, point.lognormal_amd, point.lognormal_error,
                    point.lognormal_amd ? "ok" : "fit_failed", bootstrap.lognormal)};
}

std::uint64_t cumulative_bootstrap_seed(std::uint64_t seed, double rate) {
  // For example, seed 7 and rate 0.5 give offset 500 and seed 518. A NaN or negative rate gives
  // offset 0, and a product at or above 2^64 is capped before the unsigned sum wraps.
  const double thousandfold = std::trunc(rate * 1000.0);
  std::uint64_t offset = 0;
  if (thousandfold >= 18446744073709551616.0) {
    offset = std::numeric_limits<std::uint64_t>::max();
  } else if (thousandfold > 0) {
    offset = static_cast<std::uint64_t>(thousandfold);
  }
  return seed + 11 + offset;
}

std::uint64_t component_bootstrap_seed(std::uint64_t seed) { return seed + 31; }

std::uint64_t component_bootstrap_draws(std::uint64_t bootstrap_iter) {
  // For example, 1000 iterations give 500 draws, while 60 iterations give 50.
  return std::max<std::uint64_t>(50, bootstrap_iter / 2);
}

}  // namespace corvane

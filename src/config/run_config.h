#pragma once
// The resolved, immutable configuration of one run.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/tariff_profile.h"

namespace corvane {

struct RunConfig {
  std::filesystem::path input_dir;
  std::filesystem::path output_dir;
  std::filesystem::path safe_export_dir;
  std::uint64_t disclosure_min_cell = 0;
  bool apply_disclosure = true;
  std::uint64_t top_n_atc = 0;
  std::optional<std::int32_t> min_year;
  std::optional<std::int32_t> max_year;
  std::int32_t min_age_dx = 0;
  std::int32_t primary_max_age_dx = 0;
  std::int32_t expanded_max_age_dx = 0;
  std::int32_t exposure_start_year = 0;
  std::int32_t exposure_end_year = 0;
  std::int32_t cumulative_entry_end_year = 0;
  std::int32_t follow_up_years = 0;
  std::int32_t match_caliper_days = 0;
  std::vector<std::uint64_t> match_ratios;
  std::uint64_t bootstrap_iter = 0;
  std::uint64_t bootstrap_seed = 0;
  std::vector<double> discount_rates;
  std::string tariff_profile;  // the stored name, e.g. "dkk_proxy_v1"
  std::string tariff_profile_description;
  TariffWeights tariff_weights;
};

// An independent copy, for runs that change a setting on their own copy.
RunConfig run_config_clone(const RunConfig& config);

}  // namespace corvane

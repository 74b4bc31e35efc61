#include "cli/build_run_config.h"

#include <algorithm>
#include <functional>

namespace corvane {
namespace {

// Empty: 4, 3, 2. One value: kept. More: distinct values, largest first.
std::vector<std::uint64_t> resolve_match_ratios(std::vector<std::uint64_t> ratios) {
  if (ratios.empty()) return {4, 3, 2};
  std::ranges::sort(ratios, std::greater<>());
  const auto repeated = std::ranges::unique(ratios);
  ratios.erase(repeated.begin(), repeated.end());
  return ratios;
}

}  // namespace

RunConfig build_run_config(CliArgs args) {
  RunConfig config;
  config.input_dir = std::move(args.input_dir);
  config.output_dir =
      args.output_dir ? std::move(*args.output_dir) : config.input_dir / "descriptive_native";
  config.safe_export_dir =
      args.safe_export_dir ? std::move(*args.safe_export_dir) : config.output_dir / "safe_download";
  config.disclosure_min_cell = args.disclosure_min_cell;
  config.apply_disclosure = !args.skip_disclosure_check;
  config.top_n_atc = args.top_n_atc;
  config.min_year = args.min_year;
  config.max_year = args.max_year;
  config.min_age_dx = 0;
  config.primary_max_age_dx = args.primary_max_age_dx;
  config.expanded_max_age_dx = args.expanded_max_age_dx;
  config.exposure_start_year = args.exposure_start_year;
  config.exposure_end_year = args.exposure_end_year;
  config.cumulative_entry_end_year = args.cumulative_entry_end_year;
  config.follow_up_years = args.follow_up_years;
  config.match_caliper_days = args.match_caliper_days;
  config.match_ratios = resolve_match_ratios(std::move(args.match_ratios));
  config.bootstrap_iter = args.bootstrap_iter;
  config.bootstrap_seed = args.bootstrap_seed;
  config.discount_rates = args.discount_rates.empty() ? std::vector<double>{0.0, 0.03, 0.05}
                                                      : std::move(args.discount_rates);
  config.tariff_profile = tariff_profile_stored_name(args.tariff_profile);
  config.tariff_profile_description = tariff_profile_description(args.tariff_profile);
  // Each weight given on the command line replaces the profile's default.
  const TariffWeights defaults = tariff_profile_default_weights(args.tariff_profile);
  config.tariff_weights = TariffWeights{
      .lpr_episode_weight = args.lpr_episode_weight.value_or(defaults.lpr_episode_weight),
      .lpr_contact_weight = args.lpr_contact_weight.value_or(defaults.lpr_contact_weight),
      .lmdb_dispense_weight = args.lmdb_dispense_weight.value_or(defaults.lmdb_dispense_weight),
      .lmdb_package_weight = args.lmdb_package_weight.value_or(defaults.lmdb_package_weight),
      .primary_contact_weight =
          args.primary_contact_weight.value_or(defaults.primary_contact_weight),
      .primary_service_weight =
          args.primary_service_weight.value_or(defaults.primary_service_weight),
  };
  return config;
}

}  // namespace corvane

/*
 * Turns the parsed command-line values into a RunConfig, one slice at a time: folders, disclosure,
 * window, matching, models and tariffs. A list option left empty keeps the value a default
 * RunConfig holds. Each tariff weight overrides the chosen profile's weight only when it was
 * given.
 */
#include "cli/build_run_config.h"

#include "pairloom/role_transition.h"

namespace corvane {

RunConfig build_run_config(CliArgs args) {
  RunConfig config;
  config.folders = FolderSettings::for_input(std::move(args.input_dir), std::move(args.output_dir),
                                             std::move(args.safe_export_dir));
  // Disclosure control is applied unless the skip flag was given.
  config.disclosure = {.min_cell = args.disclosure_min_cell, .apply = !args.skip_disclosure_check};
  config.auxiliary = {.top_n_atc = args.top_n_atc};
  // No option sets the minimum diagnosis age; it is always 0 here.
  config.window = {
      .min_year = args.min_year,
      .max_year = args.max_year,
      .min_age_dx = 0,
      .primary_max_age_dx = args.primary_max_age_dx,
      .expanded_max_age_dx = args.expanded_max_age_dx,
      .exposure_start_year = args.exposure_start_year,
      .exposure_end_year = args.exposure_end_year,
      .follow_up_years = args.follow_up_years,
  };
  // The parser fills both lists; a caller that skipped it gets the defaults.
  config.matching.match_caliper_days = args.match_caliper_days;
  if (!args.match_ratios.empty()) {
    config.matching.match_ratios = pairloom::distinct_descending(std::move(args.match_ratios));
  }
  config.models.bootstrap_iter = args.bootstrap_iter;
  config.models.bootstrap_seed = args.bootstrap_seed;
  if (!args.discount_rates.empty()) config.models.discount_rates = std::move(args.discount_rates);
  config.models.cumulative_entry_end_year = args.cumulative_entry_end_year;
  // The profile is set first because the weight overrides below fall back to its weights.
  config.tariffs = TariffSettings::for_profile(args.tariff_profile);
  // Each weight given on the command line replaces the profile's default.
  TariffWeights& weights = config.tariffs.weights;
  // Example: without --lpr-episode-weight the profile's weight stays; with 2.5 given, the weight
  // becomes 2.5.
  weights.lpr_episode_weight = args.lpr_episode_weight.value_or(weights.lpr_episode_weight);
  weights.lpr_contact_weight = args.lpr_contact_weight.value_or(weights.lpr_contact_weight);
  weights.lmdb_dispense_weight = args.lmdb_dispense_weight.value_or(weights.lmdb_dispense_weight);
  weights.lmdb_package_weight = args.lmdb_package_weight.value_or(weights.lmdb_package_weight);
  weights.primary_contact_weight =
      args.primary_contact_weight.value_or(weights.primary_contact_weight);
  weights.primary_service_weight =
      args.primary_service_weight.value_or(weights.primary_service_weight);
  return config;
}

}  // namespace corvane

/*
 * Checks build_run_config, which turns parsed CliArgs into a RunConfig made of slices: folders,
 * window, matching, models, disclosure, tariffs and auxiliary settings. The tests reach it through
 * parse_cli_args, so the option table's defaults are checked against each slice's own defaults.
 * Derived values such as the output folders, the sorted match ratios, the tariff weights and the
 * disclosure switch are traced back to their options.
 */
#include "cli/build_run_config.h"

#include <gtest/gtest.h>

#include "cli/cli.h"

namespace corvane {
namespace {

// Adds the program name the parser expects first; std::get throws std::bad_variant_access if the
// words fail to parse or ask for help, which fails the test.
RunConfig config_from(std::vector<std::string> words) {
  words.insert(words.begin(), "corvane");
  return build_run_config(std::get<CliArgs>(parse_cli_args(words)));
}

TEST(RunConfig, DefaultRun) {
  const RunConfig config = config_from({});
  // Default output folders hang off the input folder: . gives ./descriptive_native and, below it,
  // safe_download.
  EXPECT_EQ(config.folders.input_dir, ".");
  EXPECT_EQ(config.folders.output_dir, "./descriptive_native");
  EXPECT_EQ(config.folders.safe_export_dir, "./descriptive_native/safe_download");
  EXPECT_EQ(config.disclosure.min_cell, 5u);
  EXPECT_TRUE(config.disclosure.apply);
  EXPECT_EQ(config.auxiliary.top_n_atc, 12u);
  EXPECT_FALSE(config.window.min_year);
  EXPECT_FALSE(config.window.max_year);
  EXPECT_EQ(config.window.min_age_dx, 0);
  EXPECT_EQ(config.window.primary_max_age_dx, 5);
  EXPECT_EQ(config.window.expanded_max_age_dx, 17);
  EXPECT_EQ(config.window.exposure_start_year, 2001);
  EXPECT_EQ(config.window.exposure_end_year, 2024);
  EXPECT_EQ(config.models.cumulative_entry_end_year, 2014);
  EXPECT_EQ(config.window.follow_up_years, 10);
  EXPECT_EQ(config.matching.match_caliper_days, 31);
  EXPECT_EQ(config.matching.match_ratios, (std::vector<std::uint64_t>{4, 3, 2}));
  EXPECT_EQ(config.models.bootstrap_iter, 200u);
  EXPECT_EQ(config.models.bootstrap_seed, 42u);
  EXPECT_EQ(config.models.discount_rates, (std::vector<double>{0, 0.03, 0.05}));
  // The config names the profile with underscores, while the option value spelled on the command
  // line uses hyphens, dkk-proxy-v1.
  EXPECT_EQ(config.tariffs.profile, "dkk_proxy_v1");
  EXPECT_EQ(config.tariffs.description,
            "Proxy DKK tariffs for placeholder costing (not official reimbursement rates)");
  // The length is checked too, so stray or invisible characters in the description would show up.
  EXPECT_EQ(config.tariffs.description.size(), 76u);
  EXPECT_EQ(config.tariffs.weights.lpr_episode_weight, 22000);
  EXPECT_EQ(config.tariffs.weights.lpr_contact_weight, 1500);
  EXPECT_EQ(config.tariffs.weights.lmdb_dispense_weight, 450);
  EXPECT_EQ(config.tariffs.weights.lmdb_package_weight, 80);
  EXPECT_EQ(config.tariffs.weights.primary_contact_weight, 400);
  EXPECT_EQ(config.tariffs.weights.primary_service_weight, 125);
}

// Output defaults to input/descriptive_native and the safe export folder to output/safe_download.
// A trailing slash on the input gives no doubled separator, and an explicit folder is taken
// exactly as given, absolute or relative.
TEST(RunConfig, Folders) {
  struct Case {
    std::vector<std::string> words;
    std::string output_dir;
    std::string safe_export_dir;
  };
  const Case cases[] = {
      {{"--input-dir", "in"}, "in/descriptive_native", "in/descriptive_native/safe_download"},
      {{"--input-dir", "in/"}, "in/descriptive_native", "in/descriptive_native/safe_download"},
      {{"--input-dir", "/data", "--output-dir", "out"}, "out", "out/safe_download"},
      {{"--input-dir", "in", "--safe-export-dir", "safe"}, "in/descriptive_native", "safe"},
      {{"--output-dir", "o", "--safe-export-dir", "/s"}, "o", "/s"},
  };
  for (const Case& c : cases) {
    const RunConfig config = config_from(c.words);
    EXPECT_EQ(config.folders.output_dir.native(), c.output_dir);
    EXPECT_EQ(config.folders.safe_export_dir.native(), c.safe_export_dir);
  }
}

TEST(RunConfig, MatchRatiosAndDiscountRates) {
  struct Case {
    std::string ratios;
    std::vector<std::uint64_t> expected;
  };
  // Ratios are sorted from largest to smallest with duplicates dropped: 2,4,2,3 gives 4,3,2 and
  // 0,0,7 gives 7,0, so a zero ratio is kept.
  for (const Case& c :
       {Case{"2,4,2,3", {4, 3, 2}}, Case{"3", {3}}, Case{"1,1", {1}}, Case{"0,0,7", {7, 0}}}) {
    EXPECT_EQ(config_from({"--match-ratios", c.ratios}).matching.match_ratios, c.expected)
        << c.ratios;
  }
  // Discount rates keep their order and repeats: 0.05,0,0.05 stays as written.
  EXPECT_EQ(config_from({"--discount-rates", "0.05,0,0.05"}).models.discount_rates,
            (std::vector<double>{0.05, 0, 0.05}));

  CliArgs empty_lists;  // lists left empty by a caller that skipped the parser
  const RunConfig config = build_run_config(empty_lists);
  // Empty lists fall back to the default ratios and rates instead of leaving nothing to match or
  // discount.
  EXPECT_EQ(config.matching.match_ratios, (std::vector<std::uint64_t>{4, 3, 2}));
  EXPECT_EQ(config.models.discount_rates, (std::vector<double>{0, 0.03, 0.05}));
}

// The unit profile gives 0, 1, 0, 1, 0 for the last five weights; a weight option replaces only
// its own weight, so 2.5 takes the first.
TEST(RunConfig, TariffWeights) {
  const RunConfig unit = config_from({"--tariff-profile", "unit", "--lpr-episode-weight", "2.5"});
  EXPECT_EQ(unit.tariffs.profile, "unit");
  EXPECT_EQ(unit.tariffs.description, "Legacy unit-event weights for testing/debug");
  EXPECT_EQ((std::vector<double>{
                unit.tariffs.weights.lpr_episode_weight, unit.tariffs.weights.lpr_contact_weight,
                unit.tariffs.weights.lmdb_dispense_weight, unit.tariffs.weights.lmdb_package_weight,
                unit.tariffs.weights.primary_contact_weight,
                unit.tariffs.weights.primary_service_weight}),
            (std::vector<double>{2.5, 0, 1, 0, 1, 0}));

  // Negative and zero overrides are taken as given, and weights not named keep the default
  // profile's values.
  const RunConfig mixed =
      config_from({"--primary-service-weight=-3", "--lmdb-package-weight", "0"});
  EXPECT_EQ(mixed.tariffs.weights.primary_service_weight, -3);
  EXPECT_EQ(mixed.tariffs.weights.lmdb_package_weight, 0);
  EXPECT_EQ(mixed.tariffs.weights.lpr_episode_weight, 22000);
}

// Only the skip flag turns disclosure control off; a minimum cell of 0 leaves it on.
TEST(RunConfig, SkipDisclosureCheck) {
  EXPECT_FALSE(config_from({"--skip-disclosure-check"}).disclosure.apply);
  EXPECT_TRUE(config_from({"--disclosure-min-cell", "0"}).disclosure.apply);
}

// The option table's default texts are made from the slices' defaults; read
// back through the parser they must give exactly those slices.
TEST(RunConfig, NoArgumentsGiveEachSlicesDefaults) {
  const RunConfig parsed = config_from({});
  struct Slice {
    const char* name;
    bool same;
  };
  // Comparing slice by slice names the slice that drifted before the whole-config comparison with
  // RunConfig::defaults().
  const Slice slices[] = {
      {"folders", parsed.folders == FolderSettings{}},
      {"window", parsed.window == CohortWindow{}},
      {"matching", parsed.matching == MatchingSettings{}},
      {"models", parsed.models == ModelSettings{}},
      {"disclosure", parsed.disclosure == DisclosureSettings{}},
      {"tariffs", parsed.tariffs == TariffSettings{}},
      {"auxiliary", parsed.auxiliary == AuxiliarySettings{}},
  };
  for (const Slice& slice : slices) EXPECT_TRUE(slice.same) << slice.name;
  EXPECT_EQ(parsed, RunConfig::defaults());
}

}  // namespace
}  // namespace corvane

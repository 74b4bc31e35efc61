#include "cli/build_run_config.h"

#include <gtest/gtest.h>

#include "cli/cli.h"

namespace corvane {
namespace {

RunConfig config_from(std::vector<std::string> words) {
  words.insert(words.begin(), "corvane");
  return build_run_config(std::get<CliArgs>(parse_cli_args(words)));
}

TEST(RunConfig, DefaultRun) {
  const RunConfig config = config_from({});
  EXPECT_EQ(config.input_dir, ".");
  EXPECT_EQ(config.output_dir, "./descriptive_native");
  EXPECT_EQ(config.safe_export_dir, "./descriptive_native/safe_download");
  EXPECT_EQ(config.disclosure_min_cell, 5u);
  EXPECT_TRUE(config.apply_disclosure);
  EXPECT_EQ(config.top_n_atc, 12u);
  EXPECT_FALSE(config.min_year);
  EXPECT_FALSE(config.max_year);
  EXPECT_EQ(config.min_age_dx, 0);
  EXPECT_EQ(config.primary_max_age_dx, 5);
  EXPECT_EQ(config.expanded_max_age_dx, 17);
  EXPECT_EQ(config.exposure_start_year, 2001);
  EXPECT_EQ(config.exposure_end_year, 2024);
  EXPECT_EQ(config.cumulative_entry_end_year, 2014);
  EXPECT_EQ(config.follow_up_years, 10);
  EXPECT_EQ(config.match_caliper_days, 31);
  EXPECT_EQ(config.match_ratios, (std::vector<std::uint64_t>{4, 3, 2}));
  EXPECT_EQ(config.bootstrap_iter, 200u);
  EXPECT_EQ(config.bootstrap_seed, 42u);
  EXPECT_EQ(config.discount_rates, (std::vector<double>{0, 0.03, 0.05}));
  EXPECT_EQ(config.tariff_profile, "dkk_proxy_v1");
  EXPECT_EQ(config.tariff_profile_description,
            "Proxy DKK tariffs for placeholder costing (not official reimbursement rates)");
  EXPECT_EQ(config.tariff_profile_description.size(), 76u);
  EXPECT_EQ(config.tariff_weights.lpr_episode_weight, 22000);
  EXPECT_EQ(config.tariff_weights.lpr_contact_weight, 1500);
  EXPECT_EQ(config.tariff_weights.lmdb_dispense_weight, 450);
  EXPECT_EQ(config.tariff_weights.lmdb_package_weight, 80);
  EXPECT_EQ(config.tariff_weights.primary_contact_weight, 400);
  EXPECT_EQ(config.tariff_weights.primary_service_weight, 125);
}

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
    EXPECT_EQ(config.output_dir.native(), c.output_dir);
    EXPECT_EQ(config.safe_export_dir.native(), c.safe_export_dir);
  }
}

TEST(RunConfig, MatchRatiosAndDiscountRates) {
  struct Case {
    std::string ratios;
    std::vector<std::uint64_t> expected;
  };
  for (const Case& c :
       {Case{"2,4,2,3", {4, 3, 2}}, Case{"3", {3}}, Case{"1,1", {1}}, Case{"0,0,7", {7, 0}}}) {
    EXPECT_EQ(config_from({"--match-ratios", c.ratios}).match_ratios, c.expected) << c.ratios;
  }
  EXPECT_EQ(config_from({"--discount-rates", "0.05,0,0.05"}).discount_rates,
            (std::vector<double>{0.05, 0, 0.05}));

  CliArgs empty_lists;  // lists left empty by a caller that skipped the parser
  const RunConfig config = build_run_config(empty_lists);
  EXPECT_EQ(config.match_ratios, (std::vector<std::uint64_t>{4, 3, 2}));
  EXPECT_EQ(config.discount_rates, (std::vector<double>{0, 0.03, 0.05}));
}

TEST(RunConfig, TariffWeights) {
  const RunConfig unit = config_from({"--tariff-profile", "unit", "--lpr-episode-weight", "2.5"});
  EXPECT_EQ(unit.tariff_profile, "unit");
  EXPECT_EQ(unit.tariff_profile_description, "Legacy unit-event weights for testing/debug");
  EXPECT_EQ(
      (std::vector<double>{
          unit.tariff_weights.lpr_episode_weight, unit.tariff_weights.lpr_contact_weight,
          unit.tariff_weights.lmdb_dispense_weight, unit.tariff_weights.lmdb_package_weight,
          unit.tariff_weights.primary_contact_weight, unit.tariff_weights.primary_service_weight}),
      (std::vector<double>{2.5, 0, 1, 0, 1, 0}));

  const RunConfig mixed =
      config_from({"--primary-service-weight=-3", "--lmdb-package-weight", "0"});
  EXPECT_EQ(mixed.tariff_weights.primary_service_weight, -3);
  EXPECT_EQ(mixed.tariff_weights.lmdb_package_weight, 0);
  EXPECT_EQ(mixed.tariff_weights.lpr_episode_weight, 22000);
}

TEST(RunConfig, SkipDisclosureCheck) {
  EXPECT_FALSE(config_from({"--skip-disclosure-check"}).apply_disclosure);
  EXPECT_TRUE(config_from({"--disclosure-min-cell", "0"}).apply_disclosure);
}

TEST(RunConfig, CloneIsIndependent) {
  const RunConfig original = config_from({"--match-ratios", "3,2"});
  RunConfig copy = run_config_clone(original);
  copy.match_ratios = {1};
  copy.match_caliper_days = 15;
  copy.output_dir = "elsewhere";
  EXPECT_EQ(original.match_ratios, (std::vector<std::uint64_t>{3, 2}));
  EXPECT_EQ(original.match_caliper_days, 31);
  EXPECT_EQ(original.output_dir, "./descriptive_native");
}

}  // namespace
}  // namespace corvane

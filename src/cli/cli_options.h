#pragma once
// The shape of the option table: the options as read, and how each option is
// named, read and stored. The table itself is in cli.cc.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/tariff_profile.h"

namespace corvane {

// The options as read, one field per option, in option order.
struct CliArgs {
  std::filesystem::path input_dir;
  std::optional<std::filesystem::path> output_dir;
  std::optional<std::filesystem::path> safe_export_dir;
  std::uint64_t disclosure_min_cell = 0;
  bool skip_disclosure_check = false;
  std::uint64_t top_n_atc = 0;
  std::optional<std::int32_t> min_year;
  std::optional<std::int32_t> max_year;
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
  TariffProfile tariff_profile = TariffProfile::DkkProxyV1;
  std::optional<double> lpr_episode_weight;
  std::optional<double> lpr_contact_weight;
  std::optional<double> lmdb_dispense_weight;
  std::optional<double> lmdb_package_weight;
  std::optional<double> primary_contact_weight;
  std::optional<double> primary_service_weight;
};

// Weight: a number that must be finite, since it multiplies every priced count.
// DiscountRate: a number in (-1, 1]; costs are divided by powers of 1 + rate.
enum class CliValueReader { Path, Count, Int32, Seed, DiscountRate, Weight, Tariff };
enum class CliOptionForm { Single, Flag, List };

// One value as a reader produced it (the flag's presence is a bool).
using CliValue =
    std::variant<bool, std::filesystem::path, std::uint64_t, std::int32_t, double, TariffProfile>;

struct CliOption {
  std::string_view long_name;   // without the leading "--"
  std::string_view alias;       // hidden alias without "--"; empty when none
  std::string_view value_name;  // empty for the flag
  CliValueReader reader = CliValueReader::Path;
  std::string default_text;  // default items joined by the list delimiter; empty: none
  CliOptionForm form = CliOptionForm::Single;
  // Moves the values read (all items, in command-line order) into their field.
  void (*store)(CliArgs& args, std::span<const CliValue> items) = nullptr;
};

struct CliCommand {
  std::string_view name;
  std::string_view about;
  std::span<const CliOption> options;
  char list_delimiter = ',';
};

}  // namespace corvane

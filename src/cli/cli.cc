/*
 * Defines the command's option table and parses argument words into CliArgs. Each table row gives
 * an option's long name, alias, value reader, default text, form (single, flag or list) and a
 * store function built for its CliArgs field. Parsing walks the words once and keeps the values
 * read for each option in a state array indexed by the option's place in the table. Options that
 * were not given then read their default texts through the same readers, and every option's store
 * moves its items into CliArgs. Word errors come back as a failure message; only a fault in the
 * table itself throws.
 */
#include "cli/cli.h"

#include <array>
#include <concepts>
#include <filesystem>
#include <stdexcept>
#include <type_traits>

#include "cli/cli_messages.h"
#include "cli/cli_readers.h"
#include "common/number_text.h"
#include "config/run_config.h"
#include "platform/text/utf8.h"

namespace corvane {
namespace {

// These traits let store tell optional and vector fields apart from plain ones at compile time.
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

// Moves the values read for one option into the CliArgs field `Field`: a flag
// is set when given, an optional field set when given, a list gets every item.
template <auto Field>
void store(CliArgs& args, std::span<const CliValue> items) {
  using FieldType = std::remove_cvref_t<decltype(args.*Field)>;
  // A flag that was given carries one true item, so its field is true exactly when items is
  // non-empty.
  if constexpr (std::is_same_v<FieldType, bool>) {
    args.*Field = !items.empty();
  } else if constexpr (IsOptional<FieldType>::value) {
    // Only the first item is used; the parser has already rejected a repeat of a non-list option.
    if (!items.empty()) args.*Field = std::get<typename FieldType::value_type>(items.front());
  } else if constexpr (IsVector<FieldType>::value) {
    for (const CliValue& item : items) {
      (args.*Field).push_back(std::get<typename FieldType::value_type>(item));
    }
  } else {
    // A plain field cannot stay unset, so the option needs a default text; empty items here mean
    // the table gives none.
    if (items.empty()) throw std::logic_error("option without value or default");
    // std::get throws bad_variant_access when the option's reader yields a type other than the
    // field's.
    args.*Field = std::get<FieldType>(items.front());
  }
}

using enum CliValueReader;
using enum CliOptionForm;

// The text of a default number: integers as digits, doubles as their
// shortest plain text (0.03 -> "0.03", 0.0 -> "0").
std::string text(std::integral auto value) { return std::to_string(value); }
std::string text(double value) { return plain_number_text(value); }
// A list's default items, joined by the list delimiter.
template <typename T>
std::string text(const std::vector<T>& items) {
  std::string joined;
  for (const T& item : items) {
    // Example: {0.0, 0.03} joins to "0,0.03".
    if (!joined.empty()) joined += ',';
    joined += text(item);
  }
  return joined;
}
std::string path_default(const std::filesystem::path& path) { return path.string(); }
// The option value of the default profile (the configuration keeps its stored name).
std::string tariff_default(const TariffSettings& tariffs) {
  // The configuration keeps the profile's stored name, so the option value is found by matching
  // that name over kTariffProfiles.
  for (TariffProfile profile : kTariffProfiles) {
    if (tariff_profile_stored_name(profile) == tariffs.profile) {
      return std::string(tariff_profile_option_value(profile));
    }
  }
  throw std::logic_error("default tariff profile without an option value");
}

// The states array in parse_cli_args is indexed by table position and sized by this same count.
constexpr std::size_t kOptionCount = 26;

// The default texts come from the slices' defaults, so the help text and the
// configuration of a run without options cannot drift apart.
std::array<CliOption, kOptionCount> make_options() {
  // An empty default text means no default. The field then stays unset or empty, which store
  // allows for flag, optional and list fields.
  const RunConfig d = RunConfig::defaults();
  return {{
      {"input-dir", "input_dir", "INPUT_DIR", Path, path_default(d.folders.input_dir), Single,
       &store<&CliArgs::input_dir>},
      {"output-dir", "output_dir", "OUTPUT_DIR", Path, "", Single, &store<&CliArgs::output_dir>},
      {"safe-export-dir", "safe_export_dir", "SAFE_EXPORT_DIR", Path, "", Single,
       &store<&CliArgs::safe_export_dir>},
      {"disclosure-min-cell", "disclosure_min_cell", "DISCLOSURE_MIN_CELL", Count,
       text(d.disclosure.min_cell), Single, &store<&CliArgs::disclosure_min_cell>},
      // The flag reads no value; its reader is never used.
      {"skip-disclosure-check", "", "", Path, "", Flag, &store<&CliArgs::skip_disclosure_check>},
      {"top-n-atc", "top_n_atc", "TOP_N_ATC", Count, text(d.auxiliary.top_n_atc), Single,
       &store<&CliArgs::top_n_atc>},
      {"min-year", "min_year", "MIN_YEAR", Int32, "", Single, &store<&CliArgs::min_year>},
      {"max-year", "max_year", "MAX_YEAR", Int32, "", Single, &store<&CliArgs::max_year>},
      {"primary-max-age-dx", "", "PRIMARY_MAX_AGE_DX", Int32, text(d.window.primary_max_age_dx),
       Single, &store<&CliArgs::primary_max_age_dx>},
      {"expanded-max-age-dx", "", "EXPANDED_MAX_AGE_DX", Int32, text(d.window.expanded_max_age_dx),
       Single, &store<&CliArgs::expanded_max_age_dx>},
      {"exposure-start-year", "", "EXPOSURE_START_YEAR", Int32, text(d.window.exposure_start_year),
       Single, &store<&CliArgs::exposure_start_year>},
      {"exposure-end-year", "", "EXPOSURE_END_YEAR", Int32, text(d.window.exposure_end_year),
       Single, &store<&CliArgs::exposure_end_year>},
      {"cumulative-entry-end-year", "", "CUMULATIVE_ENTRY_END_YEAR", Int32,
       text(d.models.cumulative_entry_end_year), Single,
       &store<&CliArgs::cumulative_entry_end_year>},
      {"follow-up-years", "", "FOLLOW_UP_YEARS", Int32, text(d.window.follow_up_years), Single,
       &store<&CliArgs::follow_up_years>},
      {"match-caliper-days", "", "MATCH_CALIPER_DAYS", Int32, text(d.matching.match_caliper_days),
       Single, &store<&CliArgs::match_caliper_days>},
      {"match-ratios", "", "MATCH_RATIOS", Count, text(d.matching.match_ratios), List,
       &store<&CliArgs::match_ratios>},
      {"bootstrap-iter", "", "BOOTSTRAP_ITER", Count, text(d.models.bootstrap_iter), Single,
       &store<&CliArgs::bootstrap_iter>},
      {"bootstrap-seed", "", "BOOTSTRAP_SEED", Seed, text(d.models.bootstrap_seed), Single,
       &store<&CliArgs::bootstrap_seed>},
      {"discount-rates", "", "DISCOUNT_RATES", DiscountRate, text(d.models.discount_rates), List,
       &store<&CliArgs::discount_rates>},
      {"tariff-profile", "", "TARIFF_PROFILE", Tariff, tariff_default(d.tariffs), Single,
       &store<&CliArgs::tariff_profile>},
      {"lpr-episode-weight", "", "LPR_EPISODE_WEIGHT", Weight, "", Single,
       &store<&CliArgs::lpr_episode_weight>},
      {"lpr-contact-weight", "", "LPR_CONTACT_WEIGHT", Weight, "", Single,
       &store<&CliArgs::lpr_contact_weight>},
      {"lmdb-dispense-weight", "", "LMDB_DISPENSE_WEIGHT", Weight, "", Single,
       &store<&CliArgs::lmdb_dispense_weight>},
      {"lmdb-package-weight", "", "LMDB_PACKAGE_WEIGHT", Weight, "", Single,
       &store<&CliArgs::lmdb_package_weight>},
      {"primary-contact-weight", "", "PRIMARY_CONTACT_WEIGHT", Weight, "", Single,
       &store<&CliArgs::primary_contact_weight>},
      {"primary-service-weight", "", "PRIMARY_SERVICE_WEIGHT", Weight, "", Single,
       &store<&CliArgs::primary_service_weight>},
  }};
}

const std::array<CliOption, kOptionCount>& options() {
  // The table is built once, on first use. find_option returns pointers into it, and
  // parse_cli_args turns them back into indices.
  static const std::array<CliOption, kOptionCount> table = make_options();
  return table;
}

const CliCommand& command() {
  // The ',' is the delimiter split_items uses for list options, e.g. --match-ratios=4,2,1.
  static const CliCommand description{
      "corvane", "Run descriptive cohort analyses from Arrow/CSV pipeline outputs.", options(),
      ','};
  return description;
}

// The usage line shows the last path component of the first word.
std::string program_name(std::span<const std::string> words) {
  // With no first word, or an empty one, the command name is used. For example "bin/corvane" gives
  // "corvane", and "dir/" also falls back to the command name.
  if (words.empty() || words.front().empty()) return std::string(command().name);
  std::string_view name = words.front();
  if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  return platform::utf8_lossy(name.empty() ? command().name : name);
}

const CliOption* find_option(std::string_view name) {
  for (const CliOption& option : options()) {
    // The alias is compared only when it is non-empty, so an empty name cannot match an option
    // that has no alias.
    if (name == option.long_name || (!option.alias.empty() && name == option.alias)) {
      return &option;
    }
  }
  return nullptr;
}

bool is_help_word(std::string_view word) { return word == "-h" || word == "--help"; }

// A word that is read as an option, never as a separate value.
bool looks_like_option(std::string_view word) { return word.size() > 1 && word.front() == '-'; }

// "--name" or "--name=value" naming a known option (or the help option).
bool names_known_option(std::string_view word) {
  if (is_help_word(word)) return true;
  // A bare "--" is not an option; "--name=value" is cut at '=' before the lookup.
  if (!word.starts_with("--") || word.size() == 2) return false;
  std::string_view name = word.substr(2);
  name = name.substr(0, name.find('='));
  // The parser uses this to decide whether a dash word after a value-taking option means the value
  // is missing or is an unknown argument.
  return name == "help" || find_option(name) != nullptr;
}

// Splits a list word at every delimiter; empty pieces are kept.
std::vector<std::string_view> split_items(std::string_view text, char delimiter) {
  // Example: "4,,2" gives "4", "", "2", and an empty text gives one empty piece; the reader then
  // judges each piece.
  std::vector<std::string_view> pieces;
  while (true) {
    const std::size_t at = text.find(delimiter);
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

// Per-option parse state: whether the option appeared, and the values read for it, in order.
struct OptionState {
  bool given = false;
  std::vector<CliValue> items;
};

// Reads one value word of `option` into `state`; the failure message otherwise.
std::optional<std::string> read_option_value(const CliOption& option, std::string_view value,
                                             OptionState& state) {
  // For path and tariff options an empty single value counts as missing instead of going to the
  // reader; list items are not checked this way.
  const bool empty_means_missing =
      option.reader == CliValueReader::Path || option.reader == CliValueReader::Tariff;
  if (option.form == CliOptionForm::List) {
    // Each piece is read on its own, and the first piece the reader rejects fails the whole word.
    for (std::string_view piece : split_items(value, command().list_delimiter)) {
      auto item = read_cli_value(option.reader, piece);
      if (!item) return cli_invalid_value_message(option, piece, item.error());
      state.items.push_back(std::move(*item));
    }
    return std::nullopt;
  }
  if (value.empty() && empty_means_missing) return cli_missing_value_message(option);
  auto item = read_cli_value(option.reader, value);
  if (!item) return cli_invalid_value_message(option, value, item.error());
  state.items.push_back(std::move(*item));
  return std::nullopt;
}

}  // namespace

const CliCommand& define_cli_command() { return command(); }

std::string render_cli_help(std::string_view program_name) {
  return cli_help_text(command(), program_name);
}

CliParseResult parse_cli_args(std::span<const std::string> words) {
  const std::string program = program_name(words);
  std::array<OptionState, kOptionCount> states;

  // Word 0 is the program. Parsing stops at the first help word or the first error, so later words
  // go unchecked.
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (is_help_word(word)) return CliHelp{render_cli_help(program)};
    // Only "--name" forms are accepted here; a bare value or a single-dash word is an unknown
    // argument.
    if (!word.starts_with("--") || word.size() == 2) {
      return CliFailure{cli_unknown_argument_message(command(), program, word, nullptr)};
    }
    const std::size_t equals = word.find('=');
    // Example: "--min-year=2010" gives the name "min-year" and the joined value "2010";
    // "--min-year=" gives an empty joined value.
    const std::string_view name =
        word.substr(2, equals == std::string_view::npos ? word.npos : equals - 2);
    const std::optional<std::string_view> joined =
        equals == std::string_view::npos ? std::nullopt : std::optional(word.substr(equals + 1));
    // --help takes no value, so "--help=x" fails; a plain --help was already handled above.
    if (name == "help") {
      return CliFailure{cli_unexpected_value_message("--help", joined.value_or(""), program)};
    }
    const CliOption* option = find_option(name);
    if (option == nullptr) {
      return CliFailure{cli_unknown_argument_message(command(), program, word, nullptr)};
    }
    // The pointer difference gives the option's index in the table, which selects its state.
    OptionState& state = states[static_cast<std::size_t>(option - options().data())];
    // A list option may repeat and collects the items of every occurrence; a repeat of any other
    // option is an error.
    if (state.given && option->form != CliOptionForm::List) {
      return CliFailure{cli_repeated_option_message(*option, program)};
    }
    state.given = true;
    if (option->form == CliOptionForm::Flag) {
      if (joined) {
        return CliFailure{
            cli_unexpected_value_message(cli_option_display(*option), *joined, program)};
      }
      // This one item is what makes store set the flag's field to true.
      state.items.emplace_back(true);
      continue;
    }

    // The value is the joined text, or else the next word if it does not look like an option.
    // Example: "--min-year -5" fails with "-5" as an unknown argument, "--min-year --max-year"
    // fails with a missing value, and "-" alone is taken as a value.
    std::string_view value;
    if (joined) {
      value = *joined;
    } else if (i + 1 < words.size() && !looks_like_option(words[i + 1])) {
      value = words[++i];
    } else if (i + 1 < words.size() && !names_known_option(words[i + 1])) {
      // A word such as "-5" after an option: it is read as an option, not a value.
      return CliFailure{cli_unknown_argument_message(command(), program, words[i + 1], option)};
    } else {
      return CliFailure{cli_missing_value_message(*option)};
    }
    if (auto failure = read_option_value(*option, value, state)) return CliFailure{*failure};
  }

  // Options not given take their default texts, read through the same readers.
  CliArgs args;
  // Defaults are read only for options that were not given, so a given list option gets no default
  // items.
  for (std::size_t index = 0; index < options().size(); ++index) {
    const CliOption& option = options()[index];
    OptionState& state = states[index];
    if (!state.given && !option.default_text.empty()) {
      // A default that its own reader rejects is a fault in the table, not a user error, so it
      // throws instead of returning a failure.
      if (auto failure = read_option_value(option, option.default_text, state)) {
        throw std::logic_error("default value rejected by its own reader: " + *failure);
      }
    }
    // Store runs for every option, given or not, so a flag that was not given ends up false and a
    // plain field gets its default.
    option.store(args, state.items);
  }
  return args;
}

}  // namespace corvane

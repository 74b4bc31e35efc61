/*
 * Builds every text the command-line reader prints: the help text and the failure messages for
 * unknown arguments and for missing, invalid, repeated or unexpected values. Each failure message
 * ends with the pointer to '--help', some after the usage line. Options are always shown through
 * cli_option_display, so help and errors spell an option the same way. Typo suggestions come from
 * cli_nearest_name, which first tries an unambiguous abbreviation and then the nearest name by
 * edit distance. Tariff options list their possible values in kTariffProfiles order, both in help
 * and in errors.
 */
#include "cli/cli_messages.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "platform/text/ascii_case.h"

namespace corvane {
namespace {

// Closes every failure message, so each of them ends in a line feed.
constexpr std::string_view kHelpPointer = "For more information, try '--help'.\n";

std::string usage_line(std::string_view program) {
  return fmt::format("Usage: {} [OPTIONS]\n", program);
}

// Lists the option values of kTariffProfiles in that order, indented by two spaces; cli_help_text
// strips that indent and the line feed to reuse the list inline.
std::string possible_values_line() {
  std::string line = "  [possible values: ";
  for (std::size_t i = 0; i < kTariffProfiles.size(); ++i) {
    if (i > 0) line += ", ";
    line += tariff_profile_option_value(kTariffProfiles[i]);
  }
  return line + "]\n";
}

// Levenshtein distance kept in one row of b.size()+1 cells: row[j] holds the distance from the
// first i characters of a to the first j of b, and diagonal carries the previous row's row[j-1]
// before it is overwritten. Example: "yaer" against "year" costs 2, two substitutions, since a
// swap of neighbours counts double.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string cli_option_display(const CliOption& option) {
  if (option.value_name.empty()) return fmt::format("--{}", option.long_name);
  return fmt::format("--{} <{}>", option.long_name, option.value_name);
}

std::optional<std::string_view> cli_nearest_name(std::string_view word,
                                                 std::span<const std::string_view> names) {
  // Words far longer than any name are not typos; this also bounds the work.
  if (word.empty() || word.size() > 64) return std::nullopt;
  // Only the word is lowered; the names are compared as they are given.
  const std::string lower = platform::to_ascii_lower(word);
  // An abbreviation of exactly one name points to that name.
  std::optional<std::string_view> prefixed;
  std::size_t prefix_count = 0;
  for (std::string_view name : names) {
    // A single letter is too short to count as an abbreviation. When two or more names share the
    // prefix it is ambiguous, and the edit distance decides instead.
    if (lower.size() >= 2 && name.starts_with(lower)) {
      prefixed = name;
      ++prefix_count;
    }
  }
  if (prefix_count == 1) return prefixed;
  std::optional<std::string_view> best;
  // Accepts a distance of at most max(1, size/3): "min-yaer" has 8 letters, so the bound is 3 and
  // distances up to 2 pass. The strict < below keeps the first name among equally near ones.
  std::size_t best_distance = std::max<std::size_t>(1, lower.size() / 3) + 1;
  for (std::string_view name : names) {
    const std::size_t distance = edit_distance(lower, name);
    if (distance < best_distance) {
      best = name;
      best_distance = distance;
    }
  }
  return best;
}

std::string cli_unknown_argument_message(const CliCommand& command, std::string_view program,
                                         std::string_view word, const CliOption* pending) {
  std::string message = fmt::format("error: unexpected argument '{}' found\n\n", word);
  // A pending option means the previous word was an option still waiting for its value, so the tip
  // shows the joined form that passes this word as that value.
  if (pending != nullptr) {
    message += fmt::format("  tip: to pass '{}' as a value, use '--{}={}'\n\n", word,
                           pending->long_name, word);
  } else if (word.starts_with("--")) {
    std::vector<std::string_view> names;
    for (const CliOption& option : command.options) names.push_back(option.long_name);
    // help is not in the option table but is still a valid name to suggest.
    names.push_back("help");
    std::string_view name = word.substr(2);
    // Drops a joined value, so "--min-yaer=2001" is matched as "min-yaer"; without '=' find gives
    // npos and the name is kept whole.
    name = name.substr(0, name.find('='));
    if (const auto nearest = cli_nearest_name(name, names)) {
      message += fmt::format("  tip: a similar argument exists: '--{}'\n\n", *nearest);
    }
  }
  message += usage_line(program);
  message += '\n';
  message += kHelpPointer;
  return message;
}

std::string cli_missing_value_message(const CliOption& option) {
  std::string message = fmt::format("error: a value is required for '{}' but none was supplied\n",
                                    cli_option_display(option));
  // Only the tariff option, whose values are a fixed set, lists what it accepts.
  if (option.reader == CliValueReader::Tariff) message += possible_values_line();
  message += '\n';
  message += kHelpPointer;
  return message;
}

std::string cli_invalid_value_message(const CliOption& option, std::string_view value,
                                      std::string_view reason) {
  // Other readers give their own reason; for the tariff option the reason is replaced by the
  // possible values and, when one is close, a suggestion.
  if (option.reader != CliValueReader::Tariff) {
    return fmt::format("error: invalid value '{}' for '{}': {}\n\n{}", value,
                       cli_option_display(option), reason, kHelpPointer);
  }
  std::string message =
      fmt::format("error: invalid value '{}' for '{}'\n", value, cli_option_display(option));
  message += possible_values_line();
  message += '\n';
  std::vector<std::string_view> values;
  for (TariffProfile profile : kTariffProfiles)
    values.push_back(tariff_profile_option_value(profile));
  if (const auto nearest = cli_nearest_name(value, values)) {
    message += fmt::format("  tip: a similar value exists: '{}'\n\n", *nearest);
  }
  message += kHelpPointer;
  return message;
}

std::string cli_repeated_option_message(const CliOption& option, std::string_view program) {
  return fmt::format("error: the argument '{}' cannot be used multiple times\n\n{}\n{}",
                     cli_option_display(option), usage_line(program), kHelpPointer);
}

std::string cli_unexpected_value_message(std::string_view option_display, std::string_view value,
                                         std::string_view program) {
  return fmt::format("error: unexpected value '{}' for '{}' found; no more were expected\n\n{}\n{}",
                     value, option_display, usage_line(program), kHelpPointer);
}

// Options come in table order with help last. The left column is padded to the longest left text
// so the right texts line up; entries with nothing on the right are printed without padding.
std::string cli_help_text(const CliCommand& command, std::string_view program_name) {
  struct Entry {
    std::string left;
    std::string right;
  };
  std::vector<Entry> entries;
  for (const CliOption& option : command.options) {
    Entry entry{"      " + cli_option_display(option), {}};
    if (!option.default_text.empty()) {
      std::string shown(option.default_text);
      // Defaults of list options are stored joined by the list delimiter and shown separated by
      // spaces, so "1,4" becomes "[default: 1 4]".
      std::ranges::replace(shown, command.list_delimiter, ' ');
      entry.right = fmt::format("[default: {}]", shown);
    }
    if (option.reader == CliValueReader::Tariff) {
      std::string values = possible_values_line();
      values = values.substr(2, values.size() - 3);  // without the indent and line feed
      // When a default is shown, the possible values follow it after one space.
      entry.right += entry.right.empty() ? values : " " + values;
    }
    entries.push_back(std::move(entry));
  }
  entries.push_back({"  -h, --help", "Print help"});

  std::size_t width = 0;
  for (const Entry& entry : entries) width = std::max(width, entry.left.size());
  std::string text = fmt::format("{}\n\n{}\nOptions:\n", command.about, usage_line(program_name));
  for (const Entry& entry : entries) {
    if (entry.right.empty()) {
      text += entry.left + "\n";
    } else {
      text += fmt::format("{:<{}}  {}\n", entry.left, width, entry.right);
    }
  }
  return text;
}

}  // namespace corvane

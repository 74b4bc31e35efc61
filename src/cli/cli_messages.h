#pragma once
// The texts the command-line reader shows: the help text and the failure
// messages. Each failure message is plain text ending in a line feed.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/cli_options.h"

namespace corvane {

// "--min-year <MIN_YEAR>", or "--skip-disclosure-check" for the flag.
std::string cli_option_display(const CliOption& option);

// An unknown option or stray word. `pending` is the option still waiting for
// its value when the word looks like a negative number.
std::string cli_unknown_argument_message(const CliCommand& command, std::string_view program,
                                         std::string_view word, const CliOption* pending);
std::string cli_missing_value_message(const CliOption& option);
std::string cli_invalid_value_message(const CliOption& option, std::string_view value,
                                      std::string_view reason);
std::string cli_repeated_option_message(const CliOption& option, std::string_view program);
// A value joined to an option that takes none ("--help" is passed as its display).
std::string cli_unexpected_value_message(std::string_view option_display, std::string_view value,
                                         std::string_view program);

// The help text of `command` for a program called `program_name`.
std::string cli_help_text(const CliCommand& command, std::string_view program_name);

// The known name nearest to `word` when one is close enough to be a likely typo.
std::optional<std::string_view> cli_nearest_name(std::string_view word,
                                                 std::span<const std::string_view> names);

}  // namespace corvane

#pragma once
// The command line: the 26 long options of `corvane`, their value readers and
// defaults, the generated help text, and the reading of the argument words.

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "cli/cli_options.h"

namespace corvane {

// The command description: name, about text and the options in option order.
const CliCommand& define_cli_command();

struct CliHelp {
  std::string text;
};
struct CliFailure {
  std::string message;  // plain text over several lines, ending in a line feed
};
using CliParseResult = std::variant<CliArgs, CliHelp, CliFailure>;

// Reads the argument words; the first names the program.
CliParseResult parse_cli_args(std::span<const std::string> words);

// The help text for a program called `program_name`.
std::string render_cli_help(std::string_view program_name);

}  // namespace corvane

#pragma once
// The value readers of the command-line options.

#include <expected>
#include <string>
#include <string_view>

#include "cli/cli_options.h"

namespace corvane {

// One value through one reader: the value, or the reason it was not accepted.
[[nodiscard]] std::expected<CliValue, std::string> read_cli_value(CliValueReader reader,
                                                                  std::string_view text);

}  // namespace corvane

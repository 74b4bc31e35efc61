#pragma once
// From the options as read to the run's configuration.

#include "cli/cli_options.h"
#include "config/run_config.h"

namespace corvane {

// Resolves the parsed options: default folders, ordered match ratios, default
// discount rates, the tariff profile's name, description and weights. Values
// are not checked against each other; the stages that use them decide.
RunConfig build_run_config(CliArgs args);

}  // namespace corvane

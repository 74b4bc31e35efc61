#pragma once
// The checks of a run's settings that need no input data, made before stage 1
// creates anything, so a run that cannot succeed leaves no folder behind.

#include "common/pipeline_error.h"
#include "config/run_config.h"

namespace corvane {

// Fails with MissingInput when the input folder does not exist or is no folder
// (the text begins "Tried: " and the cohort file, as a missing input's does, and
// says what is wrong with the folder: of a symbolic link that leads nowhere or
// round a loop, where it leads and why), and with InvalidArgument when --min-year
// is above --max-year. A failure is logged at ERROR. A disclosure minimum that
// masks no count is accepted with a WARN line.
[[nodiscard]] Status check_run_settings(const RunConfig& config);

}  // namespace corvane

/*
 * Makes a separate copy of a run configuration by plain value copy.
 */
#include "config/run_config.h"

namespace corvane {

RunConfig run_config_clone(const RunConfig& config) { return config; }

}  // namespace corvane

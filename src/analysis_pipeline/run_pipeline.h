#pragma once
// The run around the driver: the start line, the progress record and the run
// summary.

#include <chrono>
#include <string>

#include "analysis_pipeline/pipeline_progress.h"
#include "common/pipeline_error.h"
#include "config/run_config.h"

namespace corvane {

// Logs the start line, runs the driver once and logs the run summary; returns
// the driver's result unchanged.
[[nodiscard]] Status run_pipeline(const RunConfig& config);

// The summary line and up to three "slow stage" lines for the slowest
// completed stages, longest first (equal durations keep completion order).
void log_run_summary(const PipelineProgress& progress, std::chrono::nanoseconds total,
                     bool succeeded);

// The share of `stage` in `total`, in percent rounded to one decimal, written
// as the shortest text that reads back to it ("0", "25", "61.2").
std::string format_stage_share(std::chrono::nanoseconds stage, std::chrono::nanoseconds total);

}  // namespace corvane

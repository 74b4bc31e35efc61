/*
 * Records a stage's start, completion or failure in the progress record and the log, and names the
 * running stage through note_running_stage while it runs. begin_stage numbers the stage, and
 * complete_stage or fail_stage clears the note and logs with that number.
 */
#include "analysis_pipeline/run_stage.h"

#include <fmt/format.h>

#include <cmath>

#include "analysis_pipeline/log_formatting.h"
#include "common/internal_fault.h"
#include "common/logging.h"

namespace corvane {

std::uint64_t begin_stage(PipelineProgress& progress, std::string_view key) {
  // Numbered by start order from 1, so the number equals the count of stages begun so far.
  const std::uint64_t number = ++progress.stages_started;
  log_debug("[{}/{}] {} started", number, TOTAL_STAGES, stage_label(key));
  note_running_stage(fmt::format("{}/{} ({})", number, TOTAL_STAGES, stage_label(key)));
  return number;
}

void complete_stage(PipelineProgress& progress, std::string_view key, std::uint64_t number,
                    std::chrono::nanoseconds elapsed) {
  note_running_stage({});
  ++progress.stages_completed;
  progress.timings.push_back(StageTiming{key, elapsed});
  // The percent of stages done, to one decimal: 5 of 14 stages gives 357.14…, rounded to 357,
  // shown as 35.7.
  const double share = static_cast<double>(progress.stages_completed) /
                       static_cast<double>(TOTAL_STAGES) * 100.0 * 10.0;
  const double percent = std::round(share) / 10.0;
  const auto total = std::chrono::duration_cast<std::chrono::nanoseconds>(MonotonicClock::now() -
                                                                          progress.started_at);
  log_info("[{}/{} | {:>5.1f}%] {} completed in {} (total {})", number, TOTAL_STAGES, percent,
           stage_label(key), format_duration(elapsed), format_duration(total));
}

void fail_stage(std::string_view key, std::uint64_t number, std::chrono::nanoseconds elapsed,
                const PipelineError& error) {
  note_running_stage({});
  log_error("[{}/{}] {} failed after {}: {}", number, TOTAL_STAGES, stage_label(key),
            format_duration(elapsed), pipeline_error_log_fmt(error));
}

}  // namespace corvane

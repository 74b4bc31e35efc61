/*
 * Wraps one driver run in a start line and a run summary. The driver fills the progress record
 * through its stages. The total is then measured from the record's start, and the summary lists
 * the slowest completed stages with their share of it.
 */
#include "analysis_pipeline/run_pipeline.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis_pipeline/log_formatting.h"
#include "analysis_pipeline/pipeline_driver.h"
#include "common/logging.h"
#include "common/path_text.h"

namespace corvane {
namespace {

constexpr std::size_t kSlowStageLines = 3;

// Whole seconds and the remainder are converted apart, so the whole part stays exact in a double
// however long the run; 2.5e9 ns gives 2 + 0.5.
double seconds_of(std::chrono::nanoseconds duration) {
  const std::int64_t count = duration.count();
  return static_cast<double>(count / 1'000'000'000) +
         static_cast<double>(count % 1'000'000'000) / 1e9;
}

}  // namespace

Status run_pipeline(const RunConfig& config) {
  log_info("starting descriptive pipeline: input_dir={} output_dir={}",
           shown_path(config.folders.input_dir), shown_path(config.folders.output_dir));
  PipelineProgress progress = PipelineProgress::start();
  Status result = run_descriptive_pipeline(progress, config);
  // Measured after the driver returns, on success or failure, so a failed run's summary still
  // shows how long it ran.
  const auto total = std::chrono::duration_cast<std::chrono::nanoseconds>(MonotonicClock::now() -
                                                                          progress.started_at);
  log_run_summary(progress, total, result.has_value());
  return result;
}

std::string format_stage_share(std::chrono::nanoseconds stage, std::chrono::nanoseconds total) {
  const double total_seconds = seconds_of(total);
  double share = 0;
  if (total_seconds > 0)
    share = std::round(seconds_of(stage) / total_seconds * 100.0 * 10.0) / 10.0;
  // fmt writes the shortest text that reads back to the same double, without
  // a trailing ".0"; shares stay far from the range where it would use an exponent.
  return fmt::format("{}", share);
}

void log_run_summary(const PipelineProgress& progress, std::chrono::nanoseconds total,
                     bool succeeded) {
  const std::string total_text = format_duration(total);
  if (succeeded) {
    log_info("pipeline completed in {} ({} / {} stages)", total_text, progress.stages_completed,
             TOTAL_STAGES);
  } else {
    log_error("pipeline failed after {} ({} / {} stages)", total_text, progress.stages_completed,
              TOTAL_STAGES);
  }
  // A copy, so the record keeps completion order, and the stable sort keeps equal durations in
  // that order.
  std::vector<StageTiming> slowest = progress.timings;
  std::ranges::stable_sort(slowest, std::ranges::greater{}, &StageTiming::elapsed);
  const std::size_t shown = std::min(slowest.size(), kSlowStageLines);
  for (std::size_t rank = 0; rank < shown; ++rank) {
    const StageTiming& timing = slowest[rank];
    log_info("slow stage #{}: {} took {} ({}%)", rank + 1, stage_label(timing.key),
             format_duration(timing.elapsed), format_stage_share(timing.elapsed, total));
  }
}

}  // namespace corvane

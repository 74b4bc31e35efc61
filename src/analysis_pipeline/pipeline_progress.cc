/*
 * Starts a run's progress record and turns stage keys into the labels of the log lines.
 */
#include "analysis_pipeline/pipeline_progress.h"

#include <algorithm>
#include <string>

namespace corvane {

PipelineProgress PipelineProgress::start() {
  PipelineProgress progress;
  // Up to TOTAL_STAGES timings append without reallocating.
  progress.timings.reserve(TOTAL_STAGES);
  progress.started_at = MonotonicClock::now();
  return progress;
}

std::string stage_label(std::string_view key) {
  std::string label(key);
  std::ranges::replace(label, '_', ' ');
  return label;
}

}  // namespace corvane

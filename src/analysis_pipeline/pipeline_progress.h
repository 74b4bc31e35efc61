#pragma once
// The run's progress record: which stages started and completed, and how
// long each completed stage took.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis_pipeline/stage_keys.h"

namespace corvane {

using MonotonicClock = std::chrono::steady_clock;

struct StageTiming {
  std::string_view key;  // refers to the stage's constant key
  std::chrono::nanoseconds elapsed{0};
};

struct PipelineProgress {
  std::vector<StageTiming> timings;  // completed stages, in completion order
  MonotonicClock::time_point started_at;
  std::uint64_t stages_started = 0;
  std::uint64_t stages_completed = 0;

  // A fresh record started now, with room for every stage's timing.
  static PipelineProgress start();
};

// The key with every "_" replaced by a blank: "prepare output dir".
std::string stage_label(std::string_view key);

}  // namespace corvane

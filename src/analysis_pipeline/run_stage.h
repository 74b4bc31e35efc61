#pragma once
// The timed stage wrapper. Every stage runs through run_stage, which counts it,
// times its body and logs its start (DEBUG), completion (INFO) or failure (ERROR).
//
//   auto persons = run_stage(progress, "build_person_dimension",
//                            [&] { return build_person_dimension(core); });
//
// The body takes no arguments and returns a Result<T>, a Status, a plain value
// (a stage that cannot fail) or nothing. run_stage returns Result<T> or Status.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>
#include <type_traits>

#include "analysis_pipeline/pipeline_progress.h"
#include "common/pipeline_error.h"

namespace corvane {

// The three steps of run_stage around the body; run_stage is their only caller.
// Raises stages_started, logs the start line and returns the stage number.
std::uint64_t begin_stage(PipelineProgress& progress, std::string_view key);
// Records the timing, raises stages_completed and logs the completion line.
void complete_stage(PipelineProgress& progress, std::string_view key, std::uint64_t number,
                    std::chrono::nanoseconds elapsed);
// Logs the failure line; the record keeps no trace of the failed stage.
void fail_stage(std::string_view key, std::uint64_t number, std::chrono::nanoseconds elapsed,
                const PipelineError& error);

namespace detail {
template <typename T>
inline constexpr bool kIsStageResult = false;
template <typename T>
inline constexpr bool kIsStageResult<std::expected<T, PipelineError>> = true;

// What run_stage returns for a body returning T.
template <typename T>
struct StageOutcome {
  using type = Result<T>;
};
template <typename T>
struct StageOutcome<std::expected<T, PipelineError>> {
  using type = std::expected<T, PipelineError>;
};
template <>
struct StageOutcome<void> {
  using type = Status;
};
}  // namespace detail

// `key` must be the stage's constant key (a string literal): the timing keeps it.
template <typename Body>
auto run_stage(PipelineProgress& progress, std::string_view key, Body&& body) ->
    typename detail::StageOutcome<std::invoke_result_t<Body&>>::type {
  using Returned = std::invoke_result_t<Body&>;
  using Outcome = typename detail::StageOutcome<Returned>::type;
  const std::uint64_t number = begin_stage(progress, key);
  const auto started = MonotonicClock::now();
  Outcome outcome = [&]() -> Outcome {
    if constexpr (std::is_void_v<Returned>) {
      std::invoke(body);
      return {};
    } else {
      return Outcome(std::invoke(body));
    }
  }();
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::nanoseconds>(MonotonicClock::now() - started);
  if (outcome) {
    complete_stage(progress, key, number, elapsed);
  } else {
    fail_stage(key, number, elapsed, outcome.error());
  }
  return outcome;
}

}  // namespace corvane

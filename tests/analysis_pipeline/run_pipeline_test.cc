/*
 * Checks the end-of-run summary and the stage-share text it uses. A helper fills a fresh
 * PipelineProgress with given stage timings and captures what log_run_summary writes to stdout
 * under the test logger. The summary tests pin the header line (completed or failed, elapsed time,
 * completed count out of fourteen) and up to three slowest-stage lines. The last test calls
 * format_stage_share directly across rounding and zero-total cases.
 */
#include "analysis_pipeline/run_pipeline.h"

#include <gtest/gtest.h>

#include "support/test_logger.h"

namespace corvane {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

std::string summary_of(const std::vector<StageTiming>& timings, nanoseconds total, bool succeeded) {
  testing::use_test_logger();
  PipelineProgress progress = PipelineProgress::start();
  progress.timings = timings;
  // Completed stages come from the timings alone. A failed run has also started the stage that
  // failed, so the started count is one higher.
  progress.stages_completed = timings.size();
  progress.stages_started = timings.size() + (succeeded ? 0 : 1);
  ::testing::internal::CaptureStdout();
  log_run_summary(progress, total, succeeded);
  return ::testing::internal::GetCapturedStdout();
}

// Five stages are timed but only the three longest are reported, longest first. 612 of 1000ms
// prints 61.2%, while 250 and 100 print 25% and 10%, dropping a zero decimal. The 1000ms total
// prints as 1.00s, and underscores in keys become spaces.
TEST(RunSummary, SlowestThreeLongestFirst) {
  const std::vector<StageTiming> timings = {{"prepare_output_dir", milliseconds(5)},
                                            {"resolve_required_inputs", milliseconds(250)},
                                            {"load_core_cohort_data", milliseconds(612)},
                                            {"build_person_dimension", milliseconds(1)},
                                            {"load_and_prepare_components", milliseconds(100)}};
  EXPECT_EQ(summary_of(timings, milliseconds(1000), true),
            " INFO pipeline completed in 1.00s (5 / 14 stages)\n"
            " INFO slow stage #1: load core cohort data took 612ms (61.2%)\n"
            " INFO slow stage #2: resolve required inputs took 250ms (25%)\n"
            " INFO slow stage #3: load and prepare components took 100ms (10%)\n");
}

TEST(RunSummary, FailedRunWithFewerStages) {
  // With no completed stage only the error line appears. The header counts completed stages, so it
  // reads 0 / 14.
  EXPECT_EQ(summary_of({}, milliseconds(3), false),
            "ERROR pipeline failed after 3ms (0 / 14 stages)\n");
  // A single completed stage of 2ms in a 4ms run is listed alone at 50%.
  EXPECT_EQ(summary_of({{"prepare_output_dir", milliseconds(2)}}, milliseconds(4), false),
            "ERROR pipeline failed after 4ms (1 / 14 stages)\n"
            " INFO slow stage #1: prepare output dir took 2ms (50%)\n");
}

// b and d tie at 3ms and print in completion order, as do a and c at 1ms, so a takes third place.
// 3 of 8ms is 37.5%.
TEST(RunSummary, EqualDurationsKeepCompletionOrder) {
  const std::vector<StageTiming> timings = {{"a_stage", milliseconds(1)},
                                            {"b_stage", milliseconds(3)},
                                            {"c_stage", milliseconds(1)},
                                            {"d_stage", milliseconds(3)}};
  EXPECT_EQ(summary_of(timings, milliseconds(8), true),
            " INFO pipeline completed in 8ms (4 / 14 stages)\n"
            " INFO slow stage #1: b stage took 3ms (37.5%)\n"
            " INFO slow stage #2: d stage took 3ms (37.5%)\n"
            " INFO slow stage #3: a stage took 1ms (12.5%)\n");
}

// A zero total prints 0 whatever the stage time. 1 of 2000 is 0.05%, which rounds up to 0.1, while
// 1 of 2001 falls just under and prints 0.
TEST(StageShare, RoundingAndZeroTotal) {
  struct Case {
    std::int64_t stage;
    std::int64_t total;
    std::string text;
  };
  const Case cases[] = {
      {0, 0, "0"},      {5, 0, "0"},
      {0, 10, "0"},     {1, 3, "33.3"},
      {2, 3, "66.7"},   {1, 1, "100"},
      {1, 2000, "0.1"},  // 0.05 rounds away from zero
      {1, 2001, "0"},   {1'000'000'000, 3'000'000'000, "33.3"},
      {7, 4, "175"},  // untimed work makes no stage exceed the total, but the text copes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_stage_share(nanoseconds(c.stage), nanoseconds(c.total)), c.text)
        << c.stage << "/" << c.total;
  }
}

}  // namespace
}  // namespace corvane

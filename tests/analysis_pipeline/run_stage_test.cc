/*
 * Checks run_stage, which wraps one stage body. It logs a debug start line and runs the body. On
 * success it records a timing and logs a completion line with the stage's position and cumulative
 * percentage of fourteen stages. On failure it logs an error line and returns the error. Bodies
 * may return Result, Status, a plain value or nothing, and the caller gets a Result or Status
 * back. Stage keys are shown through stage_label.
 */
#include "analysis_pipeline/run_stage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/lines.h"
#include "support/test_logger.h"

namespace corvane {
namespace {

using ::testing::MatchesRegex;

TEST(RunStage, BodiesOfEveryShape) {
  testing::use_test_logger();
  PipelineProgress progress = PipelineProgress::start();
  ::testing::internal::CaptureStdout();

  // All five stages share one progress. The failed fifth one counts as started but adds no timing,
  // so the completed count and timings stop at four.
  const Result<int> value = run_stage(progress, "first_stage", [] { return Result<int>(7); });
  const Status status = run_stage(progress, "second_stage", [] { return Status{}; });
  const Result<std::string> plain =
      run_stage(progress, "third_stage", [] { return std::string("never fails"); });
  int calls = 0;
  // A body returning nothing runs once and is reported as a successful Status.
  const Status nothing = run_stage(progress, "fourth_stage", [&] { ++calls; });
  const Result<int> failed = run_stage(progress, "fifth_stage", [] {
    return Result<int>(fail(PipelineError::missing_input("Tried: x")));
  });

  const auto lines = testing::lines_of(::testing::internal::GetCapturedStdout());
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, 7);
  EXPECT_TRUE(status);
  EXPECT_EQ(*plain, "never fails");
  EXPECT_TRUE(nothing);
  EXPECT_EQ(calls, 1);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "Tried: x");

  EXPECT_EQ(progress.stages_started, 5u);
  EXPECT_EQ(progress.stages_completed, 4u);
  ASSERT_EQ(progress.timings.size(), 4u);
  EXPECT_EQ(progress.timings[0].key, "first_stage");
  EXPECT_EQ(progress.timings[3].key, "fourth_stage");

  // Each stage writes two lines, started then completed or failed, ten in all.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "DEBUG [1/14] first stage started");
  // The percentage is position over fourteen, padded to five characters: 1 of 14 gives 7.1%.
  EXPECT_THAT(
      lines[1],
      MatchesRegex(
          R"( INFO \[1/14 \|   7\.1%\] first stage completed in [0-9]+ms \(total [0-9]+ms\))"));
  EXPECT_EQ(lines[2], "DEBUG [2/14] second stage started");
  EXPECT_THAT(lines[3], MatchesRegex(R"( INFO \[2/14 \|  14\.3%\] second stage completed in .*)"));
  EXPECT_THAT(lines[7], MatchesRegex(R"( INFO \[4/14 \|  28\.6%\] fourth stage completed in .*)"));
  EXPECT_EQ(lines[8], "DEBUG [5/14] fifth stage started");
  // The failure line has no percentage and ends with the error's display text, which puts the
  // missing-input wording before the message.
  EXPECT_THAT(lines[9], MatchesRegex(R"(ERROR \[5/14\] fifth stage failed after [0-9]+ms: )"
                                     R"(missing required input: Tried: x)"));
}

TEST(RunStage, PercentagesOfAllFourteenStages) {
  testing::use_test_logger();
  PipelineProgress progress = PipelineProgress::start();
  ::testing::internal::CaptureStdout();
  // Return values are ignored here, since only the log text and the progress matter.
  for (int i = 0; i < 14; ++i) run_stage(progress, "stage", [] { return Status{}; });
  const auto lines = testing::lines_of(::testing::internal::GetCapturedStdout());
  // Unlike the summary's share text, these keep a trailing .0 and are right-aligned in five
  // characters.
  const char* percentages[] = {"  7.1", " 14.3", " 21.4", " 28.6", " 35.7", " 42.9", " 50.0",
                               " 57.1", " 64.3", " 71.4", " 78.6", " 85.7", " 92.9", "100.0"};
  ASSERT_EQ(lines.size(), 28u);
  for (int i = 0; i < 14; ++i) {
    const std::string expected =
        " INFO [" + std::to_string(i + 1) + "/14 | " + percentages[i] + "%] stage completed in ";
    EXPECT_TRUE(lines[2 * i + 1].starts_with(expected)) << lines[2 * i + 1];
  }
  // The test requires the timings vector to have capacity exactly TOTAL_STAGES after all fourteen
  // stages.
  EXPECT_EQ(progress.timings.capacity(), TOTAL_STAGES);
}

TEST(StageLabel, UnderscoresBecomeBlanks) {
  EXPECT_EQ(stage_label("write_standardized_download_bundles"),
            "write standardized download bundles");
  // Each underscore maps to one space, so doubled and trailing underscores keep their blanks.
  EXPECT_EQ(stage_label("a__b_"), "a  b ");
}

}  // namespace
}  // namespace corvane

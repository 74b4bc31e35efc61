/*
 * Runs run_descriptive_pipeline end to end in temporary folders. It checks the returned status,
 * the progress counters and timings, and the log lines printed to standard output. Each test
 * builds a RunConfig with config_for and may break one thing: a missing input, a file where a
 * folder should be, crossed years, or a folder at the summary's path. run_driver then captures
 * stdout and drops the stage summaries, leaving the start, completion, skip and error lines that
 * the tests index by position. The expectations fix where each failure stops the run: before any
 * stage, or in stage 1, 2 or 13.
 */
#include "analysis_pipeline/pipeline_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/lines.h"
#include "support/temp_dir.h"
#include "support/test_logger.h"

namespace corvane {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

RunConfig config_for(const testing::TempDir& dir) {
  RunConfig config;
  config.folders.input_dir = dir.path() / "in";
  // A nested output folder that does not exist yet, so stage 1 has to create its parents as well.
  // The safe-export folder lies inside it.
  config.folders.output_dir = dir.path() / "out" / "nested";
  config.folders.safe_export_dir = config.folders.output_dir / "safe_download";
  return config;
}

struct DriverRun {
  Status result;
  PipelineProgress progress;
  std::vector<std::string> lines;
};

DriverRun run_driver(const RunConfig& config) {
  testing::use_test_logger();
  // A fresh progress for each run, so its counters and timings hold only this run's stages.
  DriverRun run{{}, PipelineProgress::start(), {}};
  ::testing::internal::CaptureStdout();
  run.result = run_descriptive_pipeline(run.progress, config);
  // With the stage summaries removed, each stage leaves a start line followed by a completion,
  // skip or error line.
  run.lines =
      testing::without_stage_summaries(testing::lines_of(::testing::internal::GetCapturedStdout()));
  return run;
}

TEST(DescriptivePipeline, PlaceholderRunCompletesAllStages) {
  const testing::TempDir dir;
  dir.copy_example_input("in");
  const RunConfig config = config_for(dir);

  const DriverRun run = run_driver(config);
  ASSERT_TRUE(run.result) << pipeline_error_display_fmt(run.result.error());
  EXPECT_TRUE(std::filesystem::is_directory(config.folders.output_dir));
  // The driver runs exactly the listed stages, in the listed order.
  EXPECT_EQ(run.progress.stages_started, 14u);
  EXPECT_EQ(run.progress.stages_completed, 14u);
  // Exactly one timing per completed stage, keyed in the order of kStageKeys.
  ASSERT_EQ(run.progress.timings.size(), kStageKeys.size());
  for (std::size_t i = 0; i < 14; ++i) EXPECT_EQ(run.progress.timings[i].key, kStageKeys[i]);

  // Every stage: its start line, then its completion line with the same number.
  ASSERT_EQ(run.lines.size(), 28u);
  for (std::size_t i = 0; i < 14; ++i) {
    const std::string number = std::to_string(i + 1) + "/14";
    // Start lines are DEBUG with the stage number of 14 and no percentage.
    EXPECT_EQ(run.lines[2 * i],
              "DEBUG [" + number + "] " + stage_label(kStageKeys[i]) + " started");
    // Completion lines are INFO, padded to the width of DEBUG (hence the leading space), with the
    // running percentage after the number.
    EXPECT_TRUE(run.lines[2 * i + 1].starts_with(" INFO [" + number + " | "));
    EXPECT_THAT(run.lines[2 * i + 1],
                HasSubstr("] " + stage_label(kStageKeys[i]) + " completed in "));
  }
  // The percentage has one decimal and is right-aligned: 1 of 14 is 7.1%, and 14 of 14 is 100.0%.
  EXPECT_TRUE(run.lines[1].starts_with(" INFO [1/14 |   7.1%] prepare output dir completed in "));
  EXPECT_TRUE(run.lines[27].starts_with(
      " INFO [14/14 | 100.0%] write standardized download bundles completed in "));
}

TEST(DescriptivePipeline, SkippedDisclosureSaysSo) {
  const testing::TempDir dir;
  dir.copy_example_input("in");
  RunConfig config = config_for(dir);
  config.disclosure.apply = false;
  const DriverRun run = run_driver(config);
  ASSERT_TRUE(run.result);
  EXPECT_EQ(run.lines[23], " INFO disclosure stage skipped");
  EXPECT_EQ(run.lines[22], "DEBUG [12/14] apply disclosure controls started");
}

// A summary that cannot be written ends the run before the bundles are built.
TEST(DescriptivePipeline, SummaryFailureEndsTheRunBeforeTheBundles) {
  const testing::TempDir dir;
  dir.copy_example_input("in");
  const RunConfig config = config_for(dir);
  // A folder at the summary's path makes the summary write fail with "Is a directory".
  std::filesystem::create_directories(config.folders.output_dir / "protocol_analysis_summary.md");

  const DriverRun run = run_driver(config);
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error().kind(), PipelineError::Kind::Io);
  // The summary is stage 13, so it starts but does not complete, and stage 14 with the bundles
  // never starts.
  EXPECT_EQ(run.progress.stages_started, 13u);
  EXPECT_EQ(run.progress.stages_completed, 12u);
  // Twelve pairs of lines, then stage 13's start line and its error line.
  ASSERT_EQ(run.lines.size(), 26u);
  EXPECT_THAT(run.lines[25], MatchesRegex(R"(ERROR \[13/14\] write summary failed after [0-9]+ms: )"
                                          R"(io error: .*/protocol_analysis_summary\.md: )"
                                          R"(Is a directory \(os error 21\))"));
  // Neither bundle file exists, which shows stage 14 wrote nothing.
  EXPECT_FALSE(std::filesystem::exists(config.folders.output_dir /
                                       "download_bundle_descriptive_standardized.csv"));
  EXPECT_FALSE(std::filesystem::exists(config.folders.output_dir /
                                       "download_bundle_protocol_standardized.csv"));
}

TEST(DescriptivePipeline, MissingRequiredInputsStopStageTwo) {
  struct Case {
    std::vector<std::string> present;
    std::string missing;
  };
  // Both inputs are required. cohort_base.arrow is reported whenever it is absent, even when
  // scd_results.arrow is absent too.
  const Case cases[] = {
      {{}, "cohort_base.arrow"},
      {{"scd_results.arrow"}, "cohort_base.arrow"},
      {{"cohort_base.arrow"}, "scd_results.arrow"},
  };
  for (const Case& c : cases) {
    const testing::TempDir dir;
    std::filesystem::create_directories(dir.path() / "in");
    // Present inputs are empty files, and the error still names the absent one.
    for (const std::string& name : c.present) dir.write_file("in/" + name);
    const RunConfig config = config_for(dir);

    const DriverRun run = run_driver(config);
    ASSERT_FALSE(run.result);
    const std::string tried = "Tried: " + (config.folders.input_dir / c.missing).string();
    EXPECT_EQ(run.result.error().kind(), PipelineError::Kind::MissingInput);
    EXPECT_EQ(run.result.error().text(), tried);
    // Stage 1 completed and holds the one timing; stage 2 started and failed without a timing.
    EXPECT_EQ(run.progress.stages_started, 2u);
    EXPECT_EQ(run.progress.stages_completed, 1u);
    ASSERT_EQ(run.progress.timings.size(), 1u);
    // Stage 1's two lines, stage 2's start line and its error line.
    ASSERT_EQ(run.lines.size(), 4u);
    EXPECT_THAT(run.lines[3], MatchesRegex(R"(ERROR \[2/14\] resolve required inputs failed )"
                                           R"(after [0-9]+ms: missing required input: Tried: .*)"));
    EXPECT_TRUE(run.lines[3].ends_with(tried));
    // The output folder exists because stage 1 runs before the inputs are resolved.
    EXPECT_TRUE(std::filesystem::is_directory(config.folders.output_dir));  // stage 1 ran
  }
}

TEST(DescriptivePipeline, OutputFolderThatCannotBeCreated) {
  const testing::TempDir dir;
  dir.copy_example_input("in");
  // A plain file named "out" blocks the creation of "out/nested".
  dir.write_file("out", "a file where a folder should be");
  const RunConfig config = config_for(dir);

  const DriverRun run = run_driver(config);
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error().kind(), PipelineError::Kind::Io);
  // This failure is stage 1's own: one stage started, none completed and no timing, unlike the
  // settings refused before stage 1.
  EXPECT_EQ(run.progress.stages_started, 1u);
  EXPECT_EQ(run.progress.stages_completed, 0u);
  EXPECT_TRUE(run.progress.timings.empty());
  // Only stage 1's start line and its error line.
  ASSERT_EQ(run.lines.size(), 2u);
  EXPECT_THAT(run.lines[1],
              MatchesRegex(R"(ERROR \[1/14\] prepare output dir failed after [0-9]+ms: )"
                           R"(io error: .* \(os error [0-9]+\))"));
}

// What needs no data is refused before stage 1: no stage starts and no folder is created.
TEST(DescriptivePipeline, SettingsRefusedBeforeStageOne) {
  struct Case {
    const char* name;
    void (*change)(const testing::TempDir& dir, RunConfig& config);
    PipelineError::Kind kind;
    std::string text;  // with {dir} for the temporary folder
  };
  const Case cases[] = {
      {"input folder missing",
       [](const testing::TempDir& dir, RunConfig& config) {
         // A missing input folder is reported as a missing input, naming the first file that would
         // be tried.
         config.folders.input_dir = dir.path() / "absent";
       },
       PipelineError::Kind::MissingInput,
       "Tried: {dir}/absent/cohort_base.arrow (the input folder {dir}/absent does not exist)"},
      {"input folder below a file",
       [](const testing::TempDir& dir, RunConfig& config) {
         dir.write_file("plain", "x");
         // A path that runs through a file is reported as "does not exist", not as "not a folder".
         config.folders.input_dir = dir.path() / "plain" / "in";
       },
       PipelineError::Kind::MissingInput,
       "Tried: {dir}/plain/in/cohort_base.arrow (the input folder {dir}/plain/in does not "
       "exist)"},
      {"input folder is a file",
       [](const testing::TempDir& dir, RunConfig& config) {
         dir.write_file("plain", "x");
         config.folders.input_dir = dir.path() / "plain";
       },
       PipelineError::Kind::MissingInput,
       "Tried: {dir}/plain/cohort_base.arrow (the input folder {dir}/plain is not a folder)"},
      {"years crossed",
       [](const testing::TempDir&, RunConfig& config) {
         // Crossed years are refused as an invalid argument before any data is read.
         config.window.min_year = 2030;
         config.window.max_year = 2000;
       },
       PipelineError::Kind::InvalidArgument,
       "--min-year 2030 is above --max-year 2000: no year could remain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDir dir;
    dir.copy_example_input("in");
    RunConfig config = config_for(dir);
    c.change(dir, config);
    std::string text = c.text;
    // Replaces every "{dir}" in the text, since most expected texts contain two.
    for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) {
      text.replace(at, 5, dir.path().string());
    }

    const DriverRun run = run_driver(config);
    ASSERT_FALSE(run.result);
    EXPECT_EQ(run.result.error().kind(), c.kind);
    EXPECT_EQ(run.result.error().text(), text);
    // Refused settings start no stage and print the single refusal line.
    EXPECT_EQ(run.progress.stages_started, 0u);
    ASSERT_EQ(run.lines.size(), 1u);
    // The line repeats the display form of the error that was returned.
    EXPECT_EQ(run.lines[0], "ERROR run settings refused before any stage: " +
                                pipeline_error_display_fmt(run.result.error()));
    // No output folder is created, not even its parent "out".
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
  }
}

TEST(DescriptivePipeline, ExistingOutputFolderIsFine) {
  const testing::TempDir dir;
  dir.copy_example_input("in");
  RunConfig config = config_for(dir);
  std::filesystem::create_directories(config.folders.output_dir);
  // A file already in the output folder survives a full run, because the run accepts an existing
  // folder as it is.
  dir.write_file("out/nested/earlier.csv", "kept");
  ASSERT_TRUE(run_driver(config).result);
  EXPECT_TRUE(std::filesystem::exists(config.folders.output_dir / "earlier.csv"));
}

}  // namespace
}  // namespace corvane

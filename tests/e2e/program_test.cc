// End-to-end runs of the corvane binary in temporary folders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/cli.h"
#include "e2e/program_runner.h"
#include "support/lines.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using testing::ProgramOptions;
using testing::ProgramRun;
using testing::TempDir;

std::size_t count_prefixed(const std::vector<std::string>& lines, std::string_view prefix) {
  return static_cast<std::size_t>(std::ranges::count_if(
      lines, [&](const std::string& line) { return line.starts_with(prefix); }));
}

// A working folder with an input folder "in" holding the two required files.
struct RunFolder {
  TempDir dir;
  RunFolder() { dir.copy_example_input("in"); }
  ProgramRun run(const std::vector<std::string>& args,
                 std::map<std::string, std::optional<std::string>> env = {
                     {"NO_COLOR", "1"}}) const {
    return testing::run_program(args, ProgramOptions{dir.path(), std::move(env)});
  }
};

// KESTO_LOG=trace is the most verbose setting here, so an empty standard error and an empty folder
// show that help writes no log line and makes no folder, whatever the logging level.
TEST(Program, HelpPrintsAndCreatesNothing) {
  for (const char* word : {"-h", "--help"}) {
    const TempDir dir;
    const ProgramRun run =
        testing::run_program({word}, ProgramOptions{dir.path(), {{"KESTO_LOG", "trace"}}});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, render_cli_help("corvane"));
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(testing::folder_entries(dir.path()).empty());
  }
}

// Waiting OpenMP threads sleep unless the user asks otherwise. The runtime shows
// what it took when OMP_DISPLAY_ENV is set (the last display is the one of the
// process that runs): a passive policy spins 0 times before sleeping. The
// displayed policy alone cannot tell: an unset policy is shown as passive too.
TEST(Program, OpenMpWaitsPassivelyUnlessTheUserSetsAPolicy) {
  const TempDir dir;
  // A nullopt policy reaches the runner's change map as a removal, so the child sees no
  // OMP_WAIT_POLICY at all, even if the test process has one.
  const auto last_display = [&](std::optional<std::string> user_policy) {
    const ProgramRun run = testing::run_program(
        {"--help"},
        ProgramOptions{dir.path(),
                       {{"OMP_DISPLAY_ENV", "verbose"}, {"OMP_WAIT_POLICY", user_policy}}});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, render_cli_help("corvane"));
    const auto line_of = [&](std::string_view name) {
      const std::size_t at = run.err.rfind(std::string(name) + " = '");
      return at == std::string::npos ? std::string("<none>")
                                     : run.err.substr(at, run.err.find('\n', at) - at);
    };
    return line_of("OMP_WAIT_POLICY") + "; " + line_of("GOMP_SPINCOUNT");
  };
  EXPECT_EQ(last_display(std::nullopt), "OMP_WAIT_POLICY = 'PASSIVE'; GOMP_SPINCOUNT = '0'");
  EXPECT_EQ(last_display("passive"), "OMP_WAIT_POLICY = 'PASSIVE'; GOMP_SPINCOUNT = '0'");
  // An active policy is told apart only by a spin count other than '0'. The exact count is left
  // open.
  const std::string active = last_display("active");
  EXPECT_TRUE(active.starts_with("OMP_WAIT_POLICY = 'ACTIVE'; GOMP_SPINCOUNT = '")) << active;
  EXPECT_FALSE(active.ends_with("'0'")) << active;
}

// Every case must exit 1 with one error line and create nothing. In the last case, --help comes
// after an invalid --min-year value, and the error still wins over printing help.
TEST(Program, OptionFailuresGiveOneErrorLine) {
  const std::vector<std::vector<std::string>> cases = {
      {"--version"},
      {"-V"},
      {"data"},
      {"--min-year", "-5"},
      {"--min-year", "--max-year", "2020"},
      {"--max-year", "2147483648"},
      {"--bootstrap-seed=-1"},
      {"--tariff-profile", "Unit"},
      {"--skip-disclosure-check", "--skip-disclosure-check"},
      {"--input-dir="},
      {"--match-ratios", "4,,2"},
      {"--lpr-episode-weight", "nan"},
      {"--primary-service-weight=inf"},
      {"--output-dir", "out", "--min-year", "abc", "--help"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const TempDir dir;
    // Trace logging is asked for so that an empty standard output shows the parser fails before
    // any log line is written.
    const ProgramRun run =
        testing::run_program(args, ProgramOptions{dir.path(), {{"KESTO_LOG", "trace"}}});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(testing::lines_of(run.err).size(), 1u);
    // The message is the debug form of an error value, with its newlines escaped as \n. That is
    // why the whole text fits on one line of standard error.
    EXPECT_TRUE(run.err.starts_with("Error: InvalidArgument(\"error: ")) << run.err;
    EXPECT_TRUE(run.err.ends_with("For more information, try '--help'.\\n\")\n")) << run.err;
    EXPECT_TRUE(testing::folder_entries(dir.path()).empty());
  }
}

TEST(Program, OptionFailureLineInFull) {
  const TempDir dir;
  const ProgramRun run = testing::run_program({"--version"}, ProgramOptions{dir.path(), {}});
  EXPECT_EQ(run.err,
            "Error: InvalidArgument(\"error: unexpected argument '--version' found\\n\\nUsage: "
            "corvane [OPTIONS]\\n\\nFor more information, try '--help'.\\n\")\n");
}

// Runs the binary on the example input with default options. It checks the log of all 14 stages
// and that the default output folder exists afterwards.
TEST(Program, PlaceholderRunCompletesAllStages) {
  const RunFolder folder;
  const ProgramRun run = folder.run({"--input-dir", "in"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const auto lines = testing::without_stage_summaries(testing::lines_of(run.out));
  // The 20 lines are the start line, 14 stage lines, the completion summary, 3 slow-stage lines
  // and the closing Done line. Stage summaries are filtered out before counting.
  ASSERT_EQ(lines.size(), 20u) << run.out;
  EXPECT_EQ(lines[0],
            " INFO starting descriptive pipeline: input_dir=in output_dir=in/descriptive_native");
  // Each entry is stage/14 as a percentage with one decimal, right-aligned to five characters. For
  // example, 1/14 = 7.14 gives "  7.1" and 13/14 = 92.86 gives " 92.9".
  const char* percentages[] = {"  7.1", " 14.3", " 21.4", " 28.6", " 35.7", " 42.9", " 50.0",
                               " 57.1", " 64.3", " 71.4", " 78.6", " 85.7", " 92.9", "100.0"};
  for (int i = 0; i < 14; ++i) {
    EXPECT_TRUE(lines[1 + i].starts_with(" INFO [" + std::to_string(i + 1) + "/14 | " +
                                         percentages[i] + "%] "))
        << lines[1 + i];
  }
  EXPECT_TRUE(lines[1].starts_with(" INFO [1/14 |   7.1%] prepare output dir completed in "));
  EXPECT_TRUE(lines[14].starts_with(
      " INFO [14/14 | 100.0%] write standardized download bundles completed in "));
  EXPECT_THAT(lines[15], MatchesRegex(R"( INFO pipeline completed in [^ ]+ \(14 / 14 stages\))"));
  // The three slow-stage lines follow the summary at indices 16 to 18, ranked #1 to #3.
  for (int rank = 1; rank <= 3; ++rank) {
    EXPECT_THAT(lines[15 + rank], MatchesRegex(" INFO slow stage #" + std::to_string(rank) +
                                               R"(: [a-z ]+ took [0-9.ms]+ \([0-9.]+%\))"));
  }
  EXPECT_EQ(lines[19], "Done. Outputs written to in/descriptive_native");
  EXPECT_TRUE(std::filesystem::is_directory(folder.dir.path() / "in" / "descriptive_native"));
}

TEST(Program, KestoLogFilters) {
  struct Case {
    std::optional<std::string> kesto_log;
    std::size_t info_lines;  // start line, 14 stages, summary, 3 slow stages
    std::size_t debug_lines;
  };
  // Blank directives are skipped ("info,,debug,"), and a malformed one is ignored while the rest
  // still apply. An empty value, "error", "off", and a directive naming another target all leave
  // no INFO line.
  const Case cases[] = {
      {std::nullopt, 19, 0},
      {"info", 19, 0},
      {"debug", 19, 14},
      {"info,,debug,", 19, 14},
      {"corvane=debug", 19, 14},
      {"info,not a directive", 19, 0},
      {"", 0, 0},
      {"error", 0, 0},
      {"off", 0, 0},
      {"some_other_program", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kesto_log.value_or("<unset>"));
    const RunFolder folder;
    const ProgramRun run =
        folder.run({"--input-dir", "in"}, {{"NO_COLOR", "1"}, {"KESTO_LOG", c.kesto_log}});
    ASSERT_EQ(run.exit_status, 0);
    const auto lines = testing::without_stage_summaries(testing::lines_of(run.out));
    EXPECT_EQ(count_prefixed(lines, " INFO "), c.info_lines);
    EXPECT_EQ(count_prefixed(lines, "DEBUG "), c.debug_lines);
    // The +1 is the Done line, which is printed whatever the filter allows. Even with an empty
    // KESTO_LOG, the output is exactly that one line.
    EXPECT_EQ(lines.size(), c.info_lines + c.debug_lines + 1);
    EXPECT_EQ(lines.back(), "Done. Outputs written to in/descriptive_native");
  }
}

// At debug level each stage logs a DEBUG start line just before its INFO completion line. That
// gives 1 start line + 14×2 stage lines + 1 summary + 3 slow stages + 1 Done line = 34.
TEST(Program, DebugStartLinesPrecedeTheirCompletion) {
  const RunFolder folder;
  const auto lines = testing::without_stage_summaries(testing::lines_of(
      folder.run({"--input-dir", "in"}, {{"NO_COLOR", "1"}, {"KESTO_LOG", "debug"}}).out));
  ASSERT_EQ(lines.size(), 34u);
  for (int i = 0; i < 14; ++i) {
    const std::string number = std::to_string(i + 1) + "/14";
    EXPECT_TRUE(lines[1 + 2 * i].starts_with("DEBUG [" + number + "] ")) << lines[1 + 2 * i];
    EXPECT_TRUE(lines[2 + 2 * i].starts_with(" INFO [" + number + " | ")) << lines[2 + 2 * i];
  }
}

// Colour stays on when NO_COLOR is unset or empty. Any non-empty value turns it off.
TEST(Program, ColourUnlessNoColorIsSet) {
  for (const std::optional<std::string>& no_color :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    const RunFolder folder;
    const ProgramRun run = folder.run({"--input-dir", "in"}, {{"NO_COLOR", no_color}});
    // The level word is wrapped in the ANSI green code (32) and followed by a reset (0).
    EXPECT_TRUE(run.out.starts_with("\x1b[32m INFO\x1b[0m starting descriptive pipeline: "));
  }
  const RunFolder folder;
  EXPECT_TRUE(folder.run({"--input-dir", "in"}, {{"NO_COLOR", "yes"}})
                  .out.starts_with(" INFO starting descriptive pipeline: "));
}

// Only one of the two required inputs is written, so stage 2 fails on the missing
// cohort_base.arrow after stage 1 has already run.
TEST(Program, MissingRequiredInputFailsStageTwo) {
  const TempDir dir;
  std::filesystem::create_directories(dir.path() / "in");
  dir.write_file("in/scd_results.arrow");
  const ProgramRun run =
      testing::run_program({"--input-dir", "in"}, ProgramOptions{dir.path(), {{"NO_COLOR", "1"}}});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "Error: MissingInput(\"Tried: in/cohort_base.arrow\")\n");
  const auto lines = testing::lines_of(run.out);
  // The five lines are the start line, stage 1, the stage 2 error, the failure summary and one
  // slow-stage line, since only one stage completed.
  ASSERT_EQ(lines.size(), 5u) << run.out;
  EXPECT_THAT(lines[1], MatchesRegex(R"( INFO \[1/14 \|   7\.1%\] prepare output dir .*)"));
  EXPECT_THAT(lines[2],
              MatchesRegex(R"(ERROR \[2/14\] resolve required inputs failed after [0-9]+ms: )"
                           R"(missing required input: Tried: in/cohort_base\.arrow)"));
  EXPECT_THAT(lines[3], MatchesRegex(R"(ERROR pipeline failed after [0-9]+ms \(1 / 14 stages\))"));
  EXPECT_THAT(lines[4],
              MatchesRegex(R"( INFO slow stage #1: prepare output dir took [0-9]+ms \(.*%\))"));
  EXPECT_THAT(run.out, ::testing::Not(HasSubstr("Done.")));
  // The output folder made by stage 1 remains after the later failure.
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "in" / "descriptive_native"));
}

// With no arguments the input folder is the working folder, so the tried path is
// ./cohort_base.arrow. The error level hides every INFO line, leaving only the two ERROR lines.
TEST(Program, FailedRunAtErrorLevelShowsOnlyErrors) {
  const TempDir dir;
  const ProgramRun run = testing::run_program(
      {}, ProgramOptions{dir.path(), {{"NO_COLOR", "1"}, {"KESTO_LOG", "error"}}});
  EXPECT_EQ(run.exit_status, 1);
  const auto lines = testing::lines_of(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_TRUE(lines[0].starts_with("ERROR [2/14] resolve required inputs failed after "));
  EXPECT_TRUE(lines[1].starts_with("ERROR pipeline failed after "));
  EXPECT_EQ(run.err, "Error: MissingInput(\"Tried: ./cohort_base.arrow\")\n");
}

TEST(Program, OutputFolderBlockedByAFileFailsStageOne) {
  const RunFolder folder;
  // A plain file named "blocked" makes creating blocked/out fail with "Not a directory" in stage
  // 1, before any stage completes. The failure summary therefore reports 0 / 14.
  folder.dir.write_file("blocked", "not a folder");
  const ProgramRun run = folder.run({"--input-dir", "in", "--output-dir", "blocked/out"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err,
            "Error: Io(Os { code: 20, kind: NotADirectory, message: \"Not a directory\", path: "
            "\"blocked/out\" })\n");
  const auto lines = testing::lines_of(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_THAT(lines[1], MatchesRegex(R"(ERROR \[1/14\] prepare output dir failed after [0-9]+ms: )"
                                     R"(io error: blocked/out: .* \(os error [0-9]+\))"));
  EXPECT_THAT(lines[2], MatchesRegex(R"(ERROR pipeline failed after [0-9]+ms \(0 / 14 stages\))"));
}

TEST(Program, PathsThatAreNotUtf8ShowReplacementCharacters) {
  const TempDir dir;
  // The byte 0xFF never occurs in UTF-8. The binary prints it as the replacement character U+FFFD,
  // whose UTF-8 encoding is EF BF BD, both in the error text and in the start line.
  const std::string odd_input = std::string("in\xff", 3);
  const ProgramRun run = testing::run_program({"--input-dir", odd_input},
                                              ProgramOptions{dir.path(), {{"NO_COLOR", "1"}}});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err,
            "Error: MissingInput(\"Tried: in\xef\xbf\xbd/cohort_base.arrow (the input folder "
            "in\xef\xbf\xbd does not exist)\")\n");
  EXPECT_TRUE(
      run.out.starts_with(" INFO starting descriptive pipeline: input_dir=in\xef\xbf\xbd "
                          "output_dir=in\xef\xbf\xbd/descriptive_native\n"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / odd_input));  // nothing was created
}

}  // namespace
}  // namespace corvane

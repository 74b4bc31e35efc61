// Option values through the real binary: values that give nonsense and settings
// that cannot work are refused before anything is created; values that only
// leave an analysis empty run, with one WARN line that says so.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/example_run.h"
#include "support/lines.h"

namespace corvane {
namespace {

using testing::ExampleRunFolder;
using testing::ProgramRun;

std::size_t count_lines_with(const std::string& text, const std::string& part) {
  const auto lines = testing::lines_of(text);
  return static_cast<std::size_t>(std::ranges::count_if(
      lines, [&](const std::string& line) { return line.find(part) != std::string::npos; }));
}

constexpr const char* kRateRule = "a discount rate must be a finite number above -1 and at most 1";

TEST(RunSettings, RefusedBeforeAnythingIsCreated) {
  struct Case {
    std::vector<std::string> args;  // after --input-dir <input> --output-dir out
    std::string input = "in";
    std::string err;      // the whole of standard error, or its first part for a parser error
    bool logged = false;  // a pre-run check logs; an option value the parser refuses does not
  };
  const auto rate = [](const std::string& value) {
    return Case{{"--discount-rates=" + value},
                "in",
                "Error: InvalidArgument(\"error: invalid value '" + value +
                    "' for '--discount-rates <DISCOUNT_RATES>': " + kRateRule + "\\n",
                false};
  };
  const Case cases[] = {
      rate("nan"),
      rate("inf"),
      rate("-1"),
      rate("-2"),
      rate("1e308"),
      {{"--min-year", "2030", "--max-year", "2000"},
       "in",
       "Error: InvalidArgument(\"--min-year 2030 is above --max-year 2000: no year could "
       "remain\")\n",
       true},
      {{},
       "absent",
       "Error: MissingInput(\"Tried: absent/cohort_base.arrow (the input folder absent does not "
       "exist)\")\n",
       true},
      {{},
       "in/cohort_base.arrow",
       "Error: MissingInput(\"Tried: in/cohort_base.arrow/cohort_base.arrow (the input folder "
       "in/cohort_base.arrow is not a folder)\")\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + " " + c.input);
    const ExampleRunFolder folder;
    const auto inputs_before = testing::folder_entries(folder.path("in"));
    const ProgramRun run = folder.run(c.input, "out", c.args);
    EXPECT_EQ(run.exit_status, 1);
    if (c.logged) {
      EXPECT_EQ(run.err, c.err);
      const auto lines = testing::lines_of(run.out);
      ASSERT_EQ(lines.size(), 3u) << run.out;
      EXPECT_TRUE(lines[0].starts_with(" INFO starting descriptive pipeline: "));
      EXPECT_TRUE(lines[1].starts_with("ERROR run settings refused before any stage: "));
      EXPECT_THAT(lines[2], ::testing::MatchesRegex(
                                R"(ERROR pipeline failed after [0-9]+ms \(0 / 14 stages\))"));
    } else {
      EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
      EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path("out")));
    EXPECT_FALSE(std::filesystem::exists(folder.path(c.input) / "descriptive_native"));
    EXPECT_EQ(testing::folder_entries(folder.path("in")), inputs_before);
  }
}

TEST(RunSettings, ValuesThatLeaveAnAnalysisEmptyRunWithOneWarning) {
  const std::string no_match =
      " WARN no case was matched: the matched panel is empty, and so are the protocol tables of "
      "primary outcomes, models and model-input diagnostics";
  struct Case {
    std::vector<std::string> args;
    std::string warn;  // the one WARN line these values give, besides the example's own
    bool models_empty;
  };
  const Case cases[] = {
      {{"--match-ratios", "0"}, no_match, true},
      {{"--match-caliper-days=-1"}, no_match, true},
      {{"--exposure-start-year", "2030"}, no_match, true},
      {{"--follow-up-years", "0"},
       " WARN the matched panel is empty: no year of the 161 matched pairs falls in their "
       "follow-up, so the protocol tables of primary outcomes, models and model-input "
       "diagnostics are empty",
       true},
      {{"--disclosure-min-cell", "0"},
       " WARN --disclosure-min-cell 0 masks nothing: only values above 0 and below the minimum "
       "are masked",
       false},
      {{"--disclosure-min-cell", "1"},
       " WARN --disclosure-min-cell 1 masks no whole count: only values above 0 and below the "
       "minimum are masked",
       false},
  };
  // The example's own WARN lines (its inputs hold a few unusable rows) stay as they are.
  const ExampleRunFolder plain_folder;
  const ProgramRun plain = plain_folder.run("in", "out", {});
  ASSERT_EQ(plain.exit_status, 0) << plain.err;
  const std::size_t example_warns = count_lines_with(plain.out, " WARN ");
  ASSERT_GT(example_warns, 0u) << plain.out;
  const std::string example_warn = " WARN vnds_person_summary.csv: ";
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ExampleRunFolder folder;
    const ProgramRun run = folder.run("in", "out", c.args);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(count_lines_with(run.out, c.warn), 1u) << run.out;
    EXPECT_EQ(count_lines_with(run.out, " WARN "), example_warns + 1) << run.out;
    EXPECT_EQ(count_lines_with(run.out, example_warn), 1u) << run.out;
    EXPECT_EQ(
        testing::read_whole_file(folder.path("out/protocol_two_part_annual_models.csv")).empty(),
        c.models_empty);
  }
  // The flag switches the masking off: no minimum to warn about.
  const ExampleRunFolder folder;
  const ProgramRun skipped =
      folder.run("in", "out", {"--disclosure-min-cell", "0", "--skip-disclosure-check"});
  EXPECT_EQ(count_lines_with(skipped.out, "--disclosure-min-cell"), 0u) << skipped.out;
}

// Standard output a pipe whose reader has gone: the first failed log line is
// reported once on standard error, no later line is tried, and the run's outcome
// is the same.
TEST(RunSettings, ClosedStandardOutputIsReportedOnce) {
  const ExampleRunFolder folder;
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ::close(pipe_ends[0]);  // nobody will read
  const std::filesystem::path err_path = folder.path("stderr.txt");
  const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(err_fd, 0);

  std::vector<std::string> args = {CORVANE_BINARY, "--input-dir", "in", "--output-dir", "out"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::string no_color = "NO_COLOR=1";
  char* envp[] = {no_color.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
  posix_spawn_file_actions_addchdir_np(&actions, folder.path("").c_str());
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  ::close(err_fd);
  ASSERT_EQ(spawned, 0);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) ASSERT_EQ(errno, EINTR);

  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testing::read_whole_file(err_path),
            "corvane: could not write a log line: Broken pipe; no further log lines are "
            "written\n");
  EXPECT_TRUE(std::filesystem::exists(folder.path("out/protocol_analysis_summary.md")));
  EXPECT_TRUE(
      std::filesystem::exists(folder.path("out/download_bundle_protocol_standardized.csv")));
}

}  // namespace
}  // namespace corvane

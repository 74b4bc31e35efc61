// Names on standard output, the folders a run was given and where a link leads,
// are shown as the error on standard error shows them: a control or format
// character escaped, a backslash doubled. Shown raw, an ESC byte would drive
// the terminal, a bidirectional override turn the line round, and a line feed
// start a log line of the name's own making.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e/example_run.h"
#include "e2e/expected_outputs.h"
#include "support/lines.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::ExampleRunFolder;
using testing::ProgramRun;

std::vector<std::string> lines_with_durations_masked(const std::string& out) {
  static const std::regex duration(" after [0-9.a-z]+ ");
  std::vector<std::string> lines;
  for (const std::string& line : testing::lines_of(out)) {
    lines.push_back(std::regex_replace(line, duration, " after _ "));
  }
  return lines;
}

// An input folder refused before the first stage: its name, and where it
// leads when it is a link, on both streams.
TEST(ShownNames, ARefusedInputFolderReadsAlikeOnBothStreams) {
  struct Case {
    std::string input;        // as --input-dir names it
    std::string link_target;  // when not empty, `input` is a link to it
    std::string shown_input;  // the folder's name as both streams show it
    std::string shown;        // the error's text as both streams show it
  };
  const std::vector<Case> cases = {
      {"inlink", "gone\u200b\u202e", "inlink",
       "Tried: inlink/cohort_base.arrow (the input folder inlink is a symbolic link to "
       "\"gone\\u{200b}\\u{202e}\" whose target does not exist)"},
      // The line break and ESC are escaped in the error's text already; both
      // streams show that text with its backslashes doubled.
      {"inlink", "gone\n\x1b[2J", "inlink",
       "Tried: inlink/cohort_base.arrow (the input folder inlink is a symbolic link to "
       "\"gone\\\\n\\\\u{1b}[2J\" whose target does not exist)"},
      {"in\nWARN fake", "", "in\\nWARN fake",
       "Tried: in\\nWARN fake/cohort_base.arrow (the input folder in\\nWARN fake does not "
       "exist)"},
      {"in\\nWARN fake", "", "in\\\\nWARN fake",
       "Tried: in\\\\nWARN fake/cohort_base.arrow (the input folder in\\\\nWARN fake does not "
       "exist)"},
      {"in\x1b[31m\xe2\x80\xae", "", "in\\u{1b}[31m\\u{202e}",
       "Tried: in\\u{1b}[31m\\u{202e}/cohort_base.arrow (the input folder in\\u{1b}[31m\\u{202e} "
       "does not exist)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    const ExampleRunFolder folder;
    if (!c.link_target.empty()) fs::create_symlink(c.link_target, folder.path(c.input));
    const ProgramRun run = folder.run(c.input, "o");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, "Error: MissingInput(\"" +
                           std::regex_replace(c.shown, std::regex("\""), "\\\"") + "\")\n");
    EXPECT_EQ(
        lines_with_durations_masked(run.out),
        (std::vector<std::string>{
            " INFO starting descriptive pipeline: input_dir=" + c.shown_input + " output_dir=o",
            "ERROR run settings refused before any stage: missing required input: " + c.shown,
            "ERROR pipeline failed after _ (0 / 14 stages)"}));
  }
}

// Standard output does not quote the name, so a double quote stays as it is;
// the quoted debug form on standard error escapes it.
TEST(ShownNames, ADoubleQuoteIsEscapedOnlyWhereTheNameIsQuoted) {
  const ExampleRunFolder folder;
  const ProgramRun run = folder.run("in\"q", "o");
  EXPECT_EQ(run.err,
            "Error: MissingInput(\"Tried: in\\\"q/cohort_base.arrow (the input folder in\\\"q does "
            "not exist)\")\n");
  EXPECT_EQ(lines_with_durations_masked(run.out)[1],
            "ERROR run settings refused before any stage: missing required input: Tried: "
            "in\"q/cohort_base.arrow (the input folder in\"q does not exist)");
}

// A run that succeeds names both folders in its first line and the output
// folder in its last; no byte of the names reaches the terminal raw, and the
// run writes the lines a run of plain names writes.
TEST(ShownNames, TheFoldersOfARunThatSucceedsAreEscaped) {
  const ExampleRunFolder folder;
  const std::string input = "in\x1b[31m\xe2\x80\x8b";
  const std::string output = "out\n WARN fake\x1b]0;title\x07";
  folder.add_input(input);
  const ProgramRun run = folder.run(input, output);
  const ProgramRun plain = folder.run("in", "out");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = testing::lines_of(run.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(),
            " INFO starting descriptive pipeline: input_dir=in\\u{1b}[31m\\u{200b} "
            "output_dir=out\\n WARN fake\\u{1b}]0;title\\u{7}");
  EXPECT_EQ(lines.back(), "Done. Outputs written to out\\n WARN fake\\u{1b}]0;title\\u{7}");
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(lines.size(), testing::lines_of(plain.out).size());
  EXPECT_EQ(std::ranges::count(lines, std::string(" WARN fake")), 0);
}

// A stage's failure line names the input and where its link leads as the
// error on standard error does.
TEST(ShownNames, AStageFailureLineShowsALinksTargetEscaped) {
  const ExampleRunFolder folder;
  fs::remove(folder.path("in/dod_deaths.csv"));
  fs::create_symlink("gone\u202e\u200b", folder.path("in/dod_deaths.csv"));
  const ProgramRun run = folder.run("in", "out");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err,
            "Error: Csv(Error(Io(Custom { kind: NotFound, error: \"symbolic link to "
            "\\\"gone\\u{202e}\\u{200b}\\\" whose target does not exist\" }), path: "
            "\"in/dod_deaths.csv\"))\n");
  EXPECT_EQ(testing::failure_line(run),
            testing::expected_failure_line("[6/14] matching and panel expansion",
                                           "csv error: in/dod_deaths.csv: symbolic link to "
                                           "\"gone\\u{202e}\\u{200b}\" whose target does not "
                                           "exist"));
}

}  // namespace
}  // namespace corvane

// Damaged inputs and impossible options through the real binary: the run stops at
// the stage that meets the fault, with one error line and exit status 1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/example_run.h"
#include "e2e/expected_outputs.h"
#include "support/lines.h"

namespace corvane {
namespace {

using testing::ExampleRunFolder;
using ::testing::MatchesRegex;
using testing::ProgramRun;

// The run failed after `completed` stages: its one stage failure line matches, the
// failed-run line follows, no "Done." line, and the output folder holds no table.
void expect_failed_at(const ExampleRunFolder& folder, const ProgramRun& run,
                      const std::string& failure_line_regex, int completed) {
  // The helper reads only the run's standard output, so each caller checks standard error itself;
  // exit status 1 is the same for every failing stage.
  EXPECT_EQ(run.exit_status, 1);
  const auto lines = testing::lines_of(run.out);
  // The stage failure line is the first line that starts with "ERROR [". The bracket tells it
  // apart from the "ERROR pipeline failed" line, which must come right after it.
  const auto failure = std::ranges::find_if(
      lines, [](const std::string& line) { return line.starts_with("ERROR ["); });
  ASSERT_NE(failure, lines.end()) << run.out;
  EXPECT_THAT(*failure, MatchesRegex(failure_line_regex));
  // This is an ASSERT, not an EXPECT, because the next check dereferences failure + 1 and must
  // stop if the failure line is the last line.
  ASSERT_NE(failure + 1, lines.end());
  // The completed count is put into the pattern. With completed 2 it needs "(2 / 14 stages)". The
  // duration before it may be any run of non-space characters.
  EXPECT_THAT(*(failure + 1), MatchesRegex(R"(ERROR pipeline failed after [^ ]+ \()" +
                                           std::to_string(completed) + R"( / 14 stages\))"));
  // Exactly two ERROR lines are allowed: the stage line and the pipeline line. A third one, from
  // another stage or a retry, fails here.
  EXPECT_EQ(std::ranges::count_if(
                lines, [](const std::string& line) { return line.starts_with("ERROR"); }),
            2);
  EXPECT_EQ(run.out.find("Done."), std::string::npos);
  // The output folder must exist and be empty, so a stage that fails leaves no partial table
  // behind.
  EXPECT_TRUE(std::filesystem::is_directory(folder.path("out")));
  EXPECT_TRUE(testing::file_tree(folder.path("out")).empty());
}

// A copy of the file's bytes with one part kept and the rest cut away.
struct Damage {
  const char* name;
  // This is a plain function pointer, so only lambdas without captures can fill the table below.
  std::string (*cut)(const std::string& bytes);
};

// Each cut keeps a prefix, or a prefix plus a tail. For a 1,000-byte file, "first half" keeps
// bytes 0 to 499 and "middle missing" keeps bytes 0 to 7 plus bytes 500 to 999.
const Damage kDamages[] = {
    {"magic only", [](const std::string& bytes) { return bytes.substr(0, 6); }},
    {"first half", [](const std::string& bytes) { return bytes.substr(0, bytes.size() / 2); }},
    {"last byte missing",
     [](const std::string& bytes) { return bytes.substr(0, bytes.size() - 1); }},
    {"middle missing",
     [](const std::string& bytes) { return bytes.substr(0, 8) + bytes.substr(bytes.size() / 2); }},
};

TEST(InputFailure, DamagedRequiredArrowFileFailsStageThree) {
  // Two required files times four damages makes eight runs. Each run gets a fresh folder, so one
  // damaged file never carries into the next case.
  for (const char* file : {"cohort_base.arrow", "scd_results.arrow"}) {
    for (const Damage& damage : kDamages) {
      SCOPED_TRACE(std::string(file) + ", " + damage.name);
      const ExampleRunFolder folder;
      const auto path = folder.path("in") / file;
      const std::string bytes = testing::read_whole_file(path);
      // The temporary stream truncates and rewrites the file. It closes at the end of the
      // statement, so the cut bytes are on disk before the run starts.
      std::ofstream(path, std::ios::binary | std::ios::trunc) << damage.cut(bytes);

      const ProgramRun run = folder.run("in", "out");
      const std::string prefix = std::string("Error: Arrow(\"in/") + file + ": ";
      EXPECT_TRUE(run.err.starts_with(prefix)) << run.err;
      EXPECT_TRUE(run.err.ends_with("\")\n")) << run.err;
      EXPECT_EQ(testing::lines_of(run.err).size(), 1u);
      // completed is 2 because stage 3, which loads the core cohort data, is the stage that meets
      // the damaged file.
      expect_failed_at(folder, run,
                       R"(ERROR \[3/14\] load core cohort data failed after [0-9]+ms: )"
                       R"(arrow read error: in/)" +
                           std::string(file) + ": .+",
                       2);
      // The failure line shows the same reason as the error line.
      const std::string reason = run.err.substr(prefix.size(), run.err.size() - prefix.size() - 3);
      // A backslash shows that the quoted reason was escaped, so it would not appear word for word
      // on standard output. Only reasons without a backslash are compared.
      if (reason.find('\\') == std::string::npos) {
        EXPECT_NE(run.out.find("arrow read error: in/" + std::string(file) + ": " + reason + "\n"),
                  std::string::npos);
      }
    }
  }
}

TEST(InputFailure, YearBoundsAboveOrBelowEveryDataYearFailStageFive) {
  // The example's use data covers 2010 to 2014.
  const std::vector<std::vector<std::string>> cases = {
      {"--min-year", "2015"},
      {"--max-year", "2009"},
  };
  // Each bound lies past one end of the 2010 to 2014 range, so no year is left after filtering.
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const ExampleRunFolder folder;
    const ProgramRun run = folder.run("in", "out", args);
    EXPECT_EQ(run.err,
              "Error: InvalidArgument(\"No valid years remain after --min-year/--max-year "
              "filtering\")\n");
    expect_failed_at(folder, run,
                     R"(ERROR \[5/14\] load and prepare components failed after [0-9]+ms: )"
                     R"(invalid argument: No valid years remain after --min-year/--max-year )"
                     R"(filtering)",
                     4);
    // Stage four ran to its end: it built the person dimension for 1,998 persons before stage five
    // failed.
    EXPECT_NE(run.out.find(" INFO built person dimension: persons=1,998\n"), std::string::npos);
  }
}

TEST(InputFailure, PrimaryCareRecordWithWrongFieldCountFailsStageFive) {
  struct Case {
    const char* csv;
    const char* display;
    const char* debug;
  };
  // The header line is 33 bytes, so in the second case record 1 starts at byte 33. In the first
  // case, "P0001,2013,2,5\n" adds 15 bytes, so record 2 starts at byte 48.
  const Case cases[] = {
      {"person_id,year,contacts,services\nP0001,2013,2,5\nP0001,2014,1,2,7\n",
       "CSV error: record 2 (line: 3, byte: 48): found record with 5 fields, but the previous "
       "record has 4 fields",
       "Csv(Error(UnequalLengths { pos: Some(Position { byte: 48, line: 3, record: 2 }), "
       "expected_len: 4, len: 5 }, path: \"in/primary_care_usage.csv\"))"},
      {"person_id,year,contacts,services\nP0001,2013,2\n",
       "CSV error: record 1 (line: 2, byte: 33): found record with 3 fields, but the previous "
       "record has 4 fields",
       "Csv(Error(UnequalLengths { pos: Some(Position { byte: 33, line: 2, record: 1 }), "
       "expected_len: 4, len: 3 }, path: \"in/primary_care_usage.csv\"))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    const ExampleRunFolder folder;
    std::ofstream(folder.path("in/primary_care_usage.csv"), std::ios::binary | std::ios::trunc)
        << c.csv;
    const ProgramRun run = folder.run("in", "out");
    // Standard error carries the debug form of the error. Standard output carries the display
    // form, which is checked below.
    EXPECT_EQ(run.err, std::string("Error: ") + c.debug + "\n");
    // The stage line is matched loosely with .*. The exact display text is then looked up on
    // standard output.
    expect_failed_at(folder, run,
                     R"(ERROR \[5/14\] load and prepare components failed after [0-9]+ms: .*)", 4);
    EXPECT_NE(
        run.out.find(std::string(": csv error: in/primary_care_usage.csv: ") + c.display + "\n"),
        std::string::npos)
        << run.out;
  }
}

// A NUL byte in a censoring JSON file used to end its input: what followed was
// never read, and a document followed by a NUL and garbage passed. The NUL is
// the error, where the censoring tables are read.
TEST(InputFailure, NulByteInACensoringJsonFileFailsStageSix) {
  const std::string nul(1, '\0');
  const std::string dod = R"([{"person_id":"P0035","death_date":"2009-06-05"}])";
  struct Case {
    const char* name;
    const char* stem;
    std::string json;
    int line;
    int column;
  };
  const Case cases[] = {
      {"a document, a NUL and garbage", "dod_deaths", dod + nul + "garbage]]{", 1, 50},
      {"a document and 4,096 NULs", "dod_deaths", dod + std::string(4096, '\0'), 1, 50},
      {"a NUL inside a string", "vnds_person_summary",
       "[\n {\"person_id\":\"P0035\",\"last_emigration\":\"2009-06" + nul + "-05\"}\n]", 2, 49},
      {"a NUL between members", "vnds_person_summary",
       "[{\"person_id\":\"P0035\", " + nul + "\"last_emigration\":\"2009-06-05\"}]", 1, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ExampleRunFolder folder;
    const std::string file = std::string(c.stem) + ".json";
    // Removing the CSV of the same stem makes the run read the JSON file instead.
    std::filesystem::remove(folder.path("in") / (std::string(c.stem) + ".csv"));
    // Binary mode writes the NUL bytes unchanged. The strings keep them because each one is built
    // with an explicit length.
    std::ofstream(folder.path("in") / file, std::ios::binary) << c.json;
    const ProgramRun run = folder.run("in", "out");
    const std::string line = std::to_string(c.line);
    const std::string column = std::to_string(c.column);
    EXPECT_EQ(run.err, "Error: Json(Error(\"unexpected NUL byte (U+0000)\", line: " + line +
                           ", column: " + column + ", path: \"in/" + file + "\"))\n");
    // completed is 5 because stage 6, matching and panel expansion, is where the censoring tables
    // are read.
    expect_failed_at(folder, run,
                     R"(ERROR \[6/14\] matching and panel expansion failed after [0-9]+ms: )"
                     "json error: in/" +
                         file + R"(: unexpected NUL byte \(U\+0000\) at line )" + line +
                         " column " + column,
                     5);
  }
}

}  // namespace
}  // namespace corvane

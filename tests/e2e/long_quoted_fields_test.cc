// Long quoted texts in the inputs. Quoted fields longer than a read block
// (256 KiB) with line breaks inside, in the primary-care file: one thread read
// them and several refused them as quotes left open, hiding the real fault
// after them; every thread count must now give the same tables, or the same
// error. A JSON string that never closes used to be copied whole into the
// error line; the error now names the file, line and column, and no more.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e/csv_records.h"
#include "e2e/example_run.h"
#include "e2e/expected_outputs.h"
#include "e2e/program_runner.h"
#include "support/file_bytes.h"
#include "support/lines.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::ExampleRunFolder;
using testing::ProgramRun;

const std::vector<std::string> kThreadCounts = {"1", "2", "3", "8"};
const std::string kPath = "in/primary_care_usage.csv";

// A quoted note of `lines` lines of 99 x, each but the last ending in `eol`.
std::string long_note(std::size_t lines, const std::string& eol) {
  std::string note = "\"";
  for (std::size_t i = 0; i < lines; ++i) note += std::string(99, 'x') + (i + 1 < lines ? eol : "");
  return note + "\"";
}

// A run into "out", which the summary names, after the last run's is gone.
ProgramRun run_at(const ExampleRunFolder& folder, const std::string& threads) {
  fs::remove_all(folder.path("out"));
  return folder.run_with_env("in", "out", {{"OMP_NUM_THREADS", threads}});
}

TEST(LongQuotedFields, AShortFileReadsAlikeAtEveryThreadCount) {
  const std::string header = "person_id,year,contacts,services,note\n";
  const std::string first = "P0001,2010,1,1,z\n";
  const std::string last = "P0001,2012,1,1,z\n";
  const ExampleRunFolder folder;
  // The tables the records give without the long note, which nothing reads.
  testing::write_bytes(folder.path(kPath), header + first + "P0001,2011,1,1,z\n" + last);
  const ProgramRun plain = run_at(folder, "1");
  ASSERT_EQ(plain.exit_status, 0) << plain.err;
  fs::rename(folder.path("out"), folder.path("plain"));

  testing::write_bytes(folder.path(kPath),
                       header + first + "P0001,2011,1,1," + long_note(6000, "\n") + "\n" + last);
  for (const std::string& threads : kThreadCounts) {
    SCOPED_TRACE("threads " + threads);
    const ProgramRun run = run_at(folder, threads);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    testing::expect_same_files(folder.path("out"), folder.path("plain"));
    EXPECT_EQ(testing::masked_log(run.out), testing::masked_log(plain.out));
  }
}

// The example's primary-care file with a note column, a few notes of 0.26 to
// 0.8 MB holding line breaks, two of them side by side.
testing::CsvRecords noted_example() {
  const std::vector<std::string> lines = testing::lines_of(
      testing::file_bytes(fs::path(CORVANE_SOURCE_DIR) / "examples/input/primary_care_usage.csv"));
  testing::CsvRecords file;
  file.records.push_back(lines.front() + ",note\n");
  const std::size_t count = lines.size() - 1;
  const std::vector<std::pair<std::size_t, std::string>> notes = {
      {count / 10, long_note(2700, "\n")},
      {count / 2, long_note(8000, "\r\n")},
      {count / 2 + 1, long_note(4000, "\r")},
      {count - 40, long_note(5000, "\n")},
  };
  for (std::size_t r = 1; r <= count; ++r) {
    std::string note = "short";
    for (const auto& [at, text] : notes) {
      if (at == r) note = text;
    }
    file.records.push_back(lines[r] + "," + note + "\n");
  }
  return file;
}

TEST(LongQuotedFields, TheExampleWithLongNotesGivesItsOwnTablesAtEveryThreadCount) {
  const ExampleRunFolder folder;
  testing::write_bytes(folder.path(kPath), noted_example().text());
  for (const std::string& threads : kThreadCounts) {
    SCOPED_TRACE("threads " + threads);
    const ProgramRun run = run_at(folder, threads);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    testing::expect_same_files(folder.path("out"), testing::expected_dir() / "example");
  }
}

TEST(LongQuotedFields, ARaggedRecordAfterLongNotesIsTheErrorAtEveryThreadCount) {
  testing::CsvRecords file = noted_example();
  const std::size_t ragged = file.records.size() - 20;
  file.records[ragged].insert(file.records[ragged].size() - 1, ",extra");
  const std::uint64_t line = file.line_of(ragged);
  const std::uint64_t byte = file.byte_of(ragged);
  const std::string position = "record " + std::to_string(ragged) +
                               " (line: " + std::to_string(line) +
                               ", byte: " + std::to_string(byte) + ")";
  const std::string error =
      "Error: Csv(Error(UnequalLengths { pos: Some(Position { byte: " + std::to_string(byte) +
      ", line: " + std::to_string(line) + ", record: " + std::to_string(ragged) +
      " }), expected_len: 5, len: 6 }, path: \"" + kPath + "\"))\n";
  const ExampleRunFolder folder;
  testing::write_bytes(folder.path(kPath), file.text());
  for (const std::string& threads : kThreadCounts) {
    SCOPED_TRACE("threads " + threads);
    const ProgramRun run = run_at(folder, threads);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, error);
    EXPECT_NE(run.out.find("csv error: " + kPath + ": CSV error: " + position +
                           ": found record with 6 fields, but the previous record has 5 fields"),
              std::string::npos)
        << run.out;
  }
}

TEST(LongQuotedFields, AJsonStringThatNeverClosesGivesAShortErrorNamingItsPlace) {
  const std::string start =
      "[{\"person_id\": \"P0001\", \"death_date\": \"2015-01-01\"},\n"
      " {\"person_id\": \"P0002\", \"death_date\": \"";
  const std::string value(10'000'000, 'w');
  const std::string column = std::to_string(start.size() - start.find('\n') + value.size());
  const std::pair<std::string, std::string> cases[] = {
      {"", "missing closing quote"},
      {"\n\"}]", "control character U+000A (LF) must be escaped to \\u000A or \\n"},
      {"\xFF\"}]", "ill-formed UTF-8 byte"},
  };
  const ExampleRunFolder folder;
  fs::remove(folder.path("in/dod_deaths.csv"));
  for (const auto& [end, what] : cases) {
    SCOPED_TRACE(what);
    testing::write_bytes(folder.path("in/dod_deaths.json"), start + value + end);
    const ProgramRun run = run_at(folder, "8");
    const std::string message = "syntax error while parsing value - invalid string: " + what;
    // The debug form doubles each backslash, and the failure line shows the
    // error's text as the debug form does.
    const std::string quoted = std::regex_replace(message, std::regex(R"(\\)"), R"(\\)");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, "Error: Json(Error(\"" + quoted + "\", line: 2, column: " + column +
                           ", path: \"in/dod_deaths.json\"))\n");
    EXPECT_NE(run.out.find("json error: in/dod_deaths.json: " + quoted + " at line 2 column " +
                           column + "\n"),
              std::string::npos)
        << run.out.substr(0, 2000);
    EXPECT_LT(run.out.size(), 4000u);
  }
}

}  // namespace
}  // namespace corvane

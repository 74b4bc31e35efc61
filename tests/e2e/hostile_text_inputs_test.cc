// Text inputs that are no regular file, or whose quotes never close: a FIFO in
// an input's place is refused at once instead of blocking the run, a quoted
// field left open fails at its record (the same at any thread count, and in the
// disclosure stage before anything is exported), and a file quoted throughout,
// as R writes it, reads as the plain one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "data_sources/primary_care_usage.h"
#include "e2e/csv_records.h"
#include "e2e/example_run.h"
#include "e2e/expected_outputs.h"
#include "e2e/program_runner.h"
#include "support/file_bytes.h"
#include "support/lines.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::CsvRecords;
using testing::ExampleRunFolder;
using testing::expected_failure_line;
using testing::failure_line;
using testing::ProgramOptions;
using testing::ProgramRun;
using testing::read_whole_file;

const std::vector<std::string> kThreadCounts = {"1", "3", "8"};

// The stages that read the CSV inputs, as their failure lines name them.
const std::string kComponentsStage = "[5/14] load and prepare components";
const std::string kMatchingStage = "[6/14] matching and panel expansion";
const std::string kDisclosureStage = "[12/14] apply disclosure controls";

// Generous: the sanitizer build is slow, and a refused input ends a run in well
// under a second.
constexpr std::chrono::seconds kHangBound{30};

// A run of `--input-dir in --output-dir out` in the folder that is killed once
// it has run for kHangBound, so a run blocked on an input fails the test
// instead of hanging the suite. None when it had to be killed.
std::optional<ProgramRun> run_bounded(const ExampleRunFolder& folder, const std::string& threads) {
  const auto started = testing::start_program(
      {"--input-dir", "in", "--output-dir", "out"},
      ProgramOptions{folder.path(""), {{"NO_COLOR", "1"}, {"OMP_NUM_THREADS", threads}}});
  const auto deadline = std::chrono::steady_clock::now() + kHangBound;
  while (testing::still_running(started.pid)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(started.pid, SIGKILL);
      testing::finish_program(started);
      ADD_FAILURE() << "the run was still going after " << kHangBound.count()
                    << " s and was killed";
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return testing::finish_program(started);
}

void make_fifo(const fs::path& path) {
  if (::mkfifo(path.c_str(), 0600) != 0) {
    throw std::runtime_error("mkfifo failed: " + path.string());
  }
}

TEST(HostileTextInputs, FifoInPlaceOfAnInputIsRefusedAtOnce) {
  struct Case {
    std::string file;  // in "in", made a FIFO
    bool json;         // read only when the .csv of the same stem is absent
    std::string stage;
    bool through_symlink = false;  // the file is a symlink to a FIFO beside "in"
  };
  const Case cases[] = {
      {"primary_care_usage.csv", false, kComponentsStage},
      {"dod_deaths.csv", false, kMatchingStage},
      {"vnds_person_summary.csv", false, kMatchingStage},
      {"dod_deaths.json", true, kMatchingStage},
      {"vnds_person_summary.json", true, kMatchingStage},
      {"primary_care_usage.csv", false, kComponentsStage, true},
      {"vnds_person_summary.json", true, kMatchingStage, true},
  };
  for (const Case& c : cases) {
    for (const std::string threads : {"1", "8"}) {
      SCOPED_TRACE(c.file + (c.through_symlink ? " through a symlink" : "") + ", threads " +
                   threads);
      const ExampleRunFolder folder;
      const fs::path file = folder.path("in") / c.file;
      // The file itself, or for a .json the .csv that would be read instead.
      fs::remove(fs::path(file).replace_extension(".csv"));
      if (c.through_symlink) {
        make_fifo(folder.path("fifo"));
        fs::create_symlink("../fifo", file);
      } else {
        make_fifo(file);
      }

      const auto run = run_bounded(folder, threads);
      if (!run) continue;
      const std::string path = "in/" + c.file;
      const std::string error =
          c.json ? "Error: Io(Custom { kind: InvalidData, error: \"not a regular file\", path: \"" +
                       path + "\" })\n"
                 : "Error: Csv(Error(Io(Custom { kind: InvalidData, error: \"not a regular file\" "
                   "}), path: \"" +
                       path + "\"))\n";
      const std::string reason =
          std::string(c.json ? "io error: " : "csv error: ") + path + ": not a regular file";
      EXPECT_EQ(run->exit_status, 1);
      EXPECT_EQ(run->err, error);
      EXPECT_EQ(failure_line(*run), expected_failure_line(c.stage, reason));
    }
  }
}

// Refusing what is not a regular file must not refuse a link to one.
TEST(HostileTextInputs, SymlinksToTheInputsReadAsTheFiles) {
  const ExampleRunFolder folder;
  const fs::path real = folder.add_input("real");
  for (const char* file : {"primary_care_usage.csv", "dod_deaths.csv", "vnds_person_summary.csv"}) {
    fs::remove(folder.path("in") / file);
    fs::create_symlink(real / file, folder.path("in") / file);
  }
  const ProgramRun run = folder.run("in", "out");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  testing::expect_same_files(folder.path("out"), testing::expected_dir() / "example");
}

// The records that end the runs the primary-care file is read in on several
// threads: a run ends with the first whole record that brings its bytes to
// `run_bytes`, and the next one starts after it.
std::vector<std::size_t> run_ends(const CsvRecords& csv, std::size_t run_bytes) {
  std::vector<std::size_t> ends;
  std::size_t bytes = 0;
  for (std::size_t record = 1; record < csv.records.size(); ++record) {
    bytes += csv.records[record].size();
    if (bytes >= run_bytes) {
      ends.push_back(record);
      bytes = 0;
    }
  }
  return ends;
}

// Where an open quote stands, and the error that names it.
struct OpenQuote {
  std::string path;  // as the run names it
  std::uint64_t record = 0;
  std::uint64_t line = 0;
  std::uint64_t byte = 0;
  std::uint64_t field = 0;

  std::string debug() const {
    return "Error: Csv(Error(UnclosedQuote { pos: Some(Position { byte: " + std::to_string(byte) +
           ", line: " + std::to_string(line) + ", record: " + std::to_string(record) +
           " }), field: " + std::to_string(field) + " }, path: \"" + path + "\"))\n";
  }
  std::string display() const {
    return "csv error: " + path + ": CSV parse error: record " + std::to_string(record) +
           " (line " + std::to_string(line) + ", field: " + std::to_string(field) +
           ", byte: " + std::to_string(byte) +
           "): a quoted field is still open at the end of the file";
  }
};

constexpr std::size_t kLastField = static_cast<std::size_t>(-1);

// Puts a quote at the start of a field of a record without quotes. Any quote
// after it would close it, so the records after it lose theirs; it swallows
// them anyway, and those before it stay where they were.
OpenQuote open_quote(CsvRecords& csv, std::size_t record, std::size_t field,
                     const std::string& path) {
  std::string& text = csv.records.at(record);
  if (text.find('"') != std::string::npos) throw std::logic_error("the record holds a quote");
  if (field == kLastField) field = static_cast<std::size_t>(std::ranges::count(text, ','));
  std::size_t at = 0;
  for (std::size_t f = 0; f < field; ++f) at = text.find(',', at) + 1;
  text.insert(at, 1, '"');
  for (std::size_t later = record + 1; later < csv.records.size(); ++later) {
    std::erase(csv.records[later], '"');
  }
  return OpenQuote{path, record, csv.line_of(record), csv.byte_of(record), field};
}

// Runs at each thread count: every run fails with exactly `error` on standard
// error and `failure` as its stage failure line.
void expect_failure_at_every_thread_count(const ExampleRunFolder& folder, const std::string& error,
                                          const std::string& failure) {
  for (const std::string& threads : kThreadCounts) {
    SCOPED_TRACE("threads " + threads);
    const ProgramRun run = folder.run_with_env("in", "out", {{"OMP_NUM_THREADS", threads}});
    fs::remove_all(folder.path("out"));
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, error);
    EXPECT_EQ(failure_line(run), failure);
  }
}

// The example's primary-care records appended again and again, ending in CR LF,
// until the file is longer than `min_bytes`. The first record of each copy gets
// a services text in quotes holding an LF, a CR LF and a lone CR, so records and
// lines part ways and every run has to count the lines of those before it.
CsvRecords enlarged_primary_care(const std::string& example, std::size_t min_bytes) {
  const CsvRecords original = CsvRecords::of(example);
  CsvRecords csv = original;
  std::size_t bytes = example.size();
  while (bytes <= min_bytes) {
    for (std::size_t record = 1; record < original.records.size(); ++record) {
      std::string text = original.records[record];
      text.insert(text.size() - 1, 1, '\r');
      if (record == 1) text = text.substr(0, text.rfind(',') + 1) + "\"5\n6\r\n7\r8\"\r\n";
      bytes += text.size();
      csv.records.push_back(std::move(text));
    }
  }
  return csv;
}

TEST(HostileTextInputs, OpenQuoteInPrimaryCareFailsAtItsRecordAtEveryThreadCount) {
  const std::string path = "in/primary_care_usage.csv";
  const std::string example =
      read_whole_file(fs::path(CORVANE_SOURCE_DIR) / "examples/input/primary_care_usage.csv");
  const CsvRecords plain = CsvRecords::of(example);
  const CsvRecords enlarged = enlarged_primary_care(example, std::size_t{1} << 20);
  const std::vector<std::size_t> ends = run_ends(enlarged, PrimaryCareReading{}.run_bytes);
  ASSERT_GE(ends.size(), 4u);
  const std::size_t last_plain = plain.records.size() - 1;
  const std::size_t last_enlarged = enlarged.records.size() - 1;

  struct Case {
    const char* name;
    const CsvRecords& file;
    std::size_t record;
    std::size_t field;
  };
  const Case cases[] = {
      {"first record", plain, 1, 0},
      {"last record", plain, last_plain, kLastField},
      {"record that starts run 2", enlarged, ends[0] + 1, 0},
      {"record that ends run 1", enlarged, ends[0], kLastField},
      {"record that starts run 3", enlarged, ends[1] + 1, 0},
      {"record that ends run 2", enlarged, ends[1], kLastField},
      {"record that starts the last run", enlarged, ends.back() + 1, 0},
      {"last record of the long file", enlarged, last_enlarged, kLastField},
  };
  const ExampleRunFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CsvRecords csv = c.file;
    const OpenQuote quote = open_quote(csv, c.record, c.field, path);
    testing::write_bytes(folder.path(path), csv.text());
    expect_failure_at_every_thread_count(folder, quote.debug(),
                                         expected_failure_line(kComponentsStage, quote.display()));
  }
}

TEST(HostileTextInputs, OpenQuoteInDeathsOrMigrationsFailsAtItsRecord) {
  for (const std::string file : {"dod_deaths.csv", "vnds_person_summary.csv"}) {
    const std::string path = "in/" + file;
    const CsvRecords plain =
        CsvRecords::of(read_whole_file(fs::path(CORVANE_SOURCE_DIR) / "examples/input" / file));
    for (const bool last : {false, true}) {
      SCOPED_TRACE(file + (last ? ", last record" : ", first record"));
      CsvRecords csv = plain;
      const OpenQuote quote = last ? open_quote(csv, csv.records.size() - 1, kLastField, path)
                                   : open_quote(csv, 1, 0, path);
      const ExampleRunFolder folder;
      testing::write_bytes(folder.path(path), csv.text());
      expect_failure_at_every_thread_count(folder, quote.debug(),
                                           expected_failure_line(kMatchingStage, quote.display()));
    }
  }
}

// A table in the output folder whose quote never closes: taken as text, the quote
// would make the rest of the file one cell, exported unmasked with the counts in
// it. The stage fails instead and the safe-export folder keeps exactly what the
// run before left in it.
TEST(HostileTextInputs, OpenQuoteInAnOutputTableFailsDisclosureAndExportsNothing) {
  struct Case {
    std::string table;
    std::string bytes;
    OpenQuote quote;
    std::vector<std::string> safe_args;
    std::string safe;  // the safe-export folder, relative to the run's folder
  };
  const Case cases[] = {
      {"zz_group_counts.csv",
       "group,n_persons\nx,\"3\nb,2\nc,1\n",
       {"out/zz_group_counts.csv", 1, 2, 16, 1},
       {},
       "out/safe_download"},
      {"aa_open_header.csv",
       "group,\"n_persons\nx,3\n",
       {"out/aa_open_header.csv", 0, 1, 0, 1},
       {"--safe-export-dir", "safe"},
       "safe"},
      // Line breaks in closed quotes before it: its line is not its record's + 1.
      {"mm_after_quoted_breaks.csv",
       "group,n_persons\r\n\"a\r\nb\",7\r\n\"c\nd\",9\r\nz,\"3\r\ny,2\r\n",
       {"out/mm_after_quoted_breaks.csv", 3, 6, 36, 1},
       {"--safe-export-dir", "safe"},
       "safe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    const ExampleRunFolder folder;
    const ProgramRun first = folder.run("in", "out", c.safe_args);
    ASSERT_EQ(first.exit_status, 0) << first.err;
    ASSERT_FALSE(testing::file_tree(folder.path(c.safe)).empty());
    fs::copy(folder.path(c.safe), folder.path("safe_before"), fs::copy_options::recursive);

    testing::write_bytes(folder.path("out") / c.table, c.bytes);
    const ProgramRun run = folder.run("in", "out", c.safe_args);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, c.quote.debug());
    EXPECT_EQ(failure_line(run), expected_failure_line(kDisclosureStage, c.quote.display()));
    // No file added, changed or left behind half-written.
    EXPECT_EQ(testing::folder_entries(folder.path(c.safe)),
              testing::folder_entries(folder.path("safe_before")));
    testing::expect_same_files(folder.path(c.safe), folder.path("safe_before"));
  }
}

bool rscript_found() { return std::system("command -v Rscript >/dev/null 2>&1") == 0; }

// Rewrites each file as R's write.csv does, every field and the header in
// quotes, lines ending in `eol` ("lf" or "crlf"). The cells are read as text,
// so that none is converted on the way.
void quote_with_r(const ExampleRunFolder& folder, const std::vector<fs::path>& files,
                  const std::string& eol) {
  const fs::path script = folder.path("quote.R");
  testing::write_bytes(script,
                       "args <- commandArgs(trailingOnly = TRUE)\n"
                       "eol <- if (args[1] == \"crlf\") \"\\r\\n\" else \"\\n\"\n"
                       "for (f in args[-1]) {\n"
                       "  x <- read.csv(f, colClasses = \"character\", na.strings = character(0),\n"
                       "                check.names = FALSE, encoding = \"UTF-8\")\n"
                       "  write.csv(x, f, row.names = FALSE, fileEncoding = \"UTF-8\", eol = eol)\n"
                       "}\n");
  std::string command = "Rscript --vanilla '" + script.string() + "' " + eol;
  for (const fs::path& file : files) command += " '" + file.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const std::string bytes = read_whole_file(file);
    ASSERT_TRUE(bytes.ends_with(eol == "crlf" ? "\"\r\n" : "\"\n"));
    for (std::string line : testing::lines_of(bytes)) {
      if (eol == "crlf") {
        ASSERT_TRUE(line.ends_with('\r')) << line;
        line.pop_back();
      }
      ASSERT_TRUE(line.starts_with('"') && line.ends_with('"')) << line;
    }
  }
}

// Runs on inputs R quoted (files of "in", lines ending in `eol`) give the tables
// and console lines of the run before on the plain inputs (moved to `plain`).
void expect_quoted_run_as_plain(const ExampleRunFolder& folder, const ProgramRun& plain,
                                const std::vector<std::string>& files, const std::string& eol,
                                const std::map<std::string, std::optional<std::string>>& env) {
  std::vector<fs::path> paths;
  for (const std::string& file : files) paths.push_back(folder.path("in") / file);
  quote_with_r(folder, paths, eol);
  if (::testing::Test::HasFatalFailure()) return;
  const ProgramRun run = folder.run_with_env("in", "out", env);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  testing::expect_same_files(folder.path("out"), folder.path("plain"));
  EXPECT_EQ(testing::masked_log(run.out), testing::masked_log(plain.out));
  fs::remove_all(folder.path("out"));
}

void restore_example_file(const ExampleRunFolder& folder, const std::string& file) {
  testing::write_bytes(folder.path("in") / file,
                       read_whole_file(fs::path(CORVANE_SOURCE_DIR) / "examples/input" / file));
}

TEST(HostileTextInputs, InputsQuotedThroughoutByRReadAsThePlainOnes) {
  if (!rscript_found()) GTEST_SKIP() << "Rscript is not on PATH (scripts/install-deps installs R)";
  const std::vector<std::string> inputs = {"primary_care_usage.csv", "dod_deaths.csv",
                                           "vnds_person_summary.csv"};
  const ExampleRunFolder folder;
  const ProgramRun plain = folder.run("in", "out");
  ASSERT_EQ(plain.exit_status, 0) << plain.err;
  fs::rename(folder.path("out"), folder.path("plain"));

  struct Variant {
    std::vector<std::string> files;
    std::string eol;
  };
  const Variant variants[] = {{inputs, "lf"}, {{"primary_care_usage.csv"}, "crlf"}};
  for (const Variant& variant : variants) {
    SCOPED_TRACE(variant.eol + ", " + variant.files.front());
    for (const std::string& file : inputs) restore_example_file(folder, file);
    expect_quoted_run_as_plain(folder, plain, variant.files, variant.eol, {});
  }
}

// Quoted throughout, the long primary-care file is cut into runs at quotes as
// well as at plain fields.
TEST(HostileTextInputs, LongPrimaryCareQuotedThroughoutByRReadsInRunsAsThePlainOne) {
  if (!rscript_found()) GTEST_SKIP() << "Rscript is not on PATH (scripts/install-deps installs R)";
  const std::string file = "primary_care_usage.csv";
  const std::string example =
      read_whole_file(fs::path(CORVANE_SOURCE_DIR) / "examples/input" / file);
  std::string enlarged = example;
  const std::string body = example.substr(example.find('\n') + 1);
  while (enlarged.size() <= (std::size_t{1} << 20)) enlarged += body;

  const ExampleRunFolder folder;
  const std::map<std::string, std::optional<std::string>> threads = {{"OMP_NUM_THREADS", "8"}};
  testing::write_bytes(folder.path("in") / file, enlarged);
  const ProgramRun plain = folder.run_with_env("in", "out", threads);
  ASSERT_EQ(plain.exit_status, 0) << plain.err;
  fs::rename(folder.path("out"), folder.path("plain"));
  for (const std::string eol : {"lf", "crlf"}) {
    SCOPED_TRACE(eol);
    testing::write_bytes(folder.path("in") / file, enlarged);
    expect_quoted_run_as_plain(folder, plain, {file}, eol, threads);
  }
}

}  // namespace
}  // namespace corvane

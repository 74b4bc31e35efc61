// Runs that die or overlap: a killed run leaves every table whole (old or new,
// never a part), and a second run into a folder in use fails at once and touches
// nothing of the first run's.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/creation_watch.h"
#include "e2e/example_run.h"
#include "e2e/expected_outputs.h"
#include "support/file_bytes.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::CreationWatch;
using testing::ExampleRunFolder;
using ::testing::HasSubstr;
using testing::ProgramOptions;
using testing::ProgramRun;

// A table of the output folder or of the export; what lies in a hidden folder
// (the new export a killed run was building) is neither.
bool is_table_name(const std::string& name) {
  return name.ends_with(".csv") && !name.starts_with('.') && name.find("/.") == std::string::npos;
}

std::map<std::string, std::string> tables_of(const fs::path& folder) {
  auto files = testing::file_tree(folder);
  std::erase_if(files, [](const auto& entry) { return !is_table_name(entry.first); });
  return files;
}

// Kills runs right after the k-th file they create, for every k, into an empty
// folder and into one holding an earlier run with another seed: every table then
// present is byte for byte the earlier run's or a complete run's.
TEST(InterruptedRun, KilledRunLeavesOnlyWholeTables) {
  const ExampleRunFolder folder;
  // Few bootstrap draws keep the many runs short; the tables' kinds stay the same.
  const std::vector<std::string> quick = {"--bootstrap-iter", "2"};
  ASSERT_EQ(folder.run("in", "complete", quick).exit_status, 0);
  ASSERT_EQ(
      folder.run("in", "earlier", {"--bootstrap-iter", "2", "--bootstrap-seed", "7"}).exit_status,
      0);
  // The disclosure report lists what lay in the output folder, so over an earlier
  // run a complete run writes another report than into an empty folder.
  fs::copy(folder.path("earlier"), folder.path("complete-over-earlier"),
           fs::copy_options::recursive);
  ASSERT_EQ(folder.run("in", "complete-over-earlier", quick).exit_status, 0);
  const auto complete = tables_of(folder.path("complete"));
  const auto earlier = tables_of(folder.path("earlier"));
  const auto complete_over_earlier = tables_of(folder.path("complete-over-earlier"));
  ASSERT_FALSE(complete.empty());

  int killed_while_writing = 0;
  for (const bool over_earlier_run : {false, true}) {
    for (int k = 1; k <= static_cast<int>(complete.size()); ++k) {
      SCOPED_TRACE(::testing::Message()
                   << "kill after file " << k << (over_earlier_run ? " over an earlier run" : ""));
      const fs::path out = folder.path("killed");
      fs::remove_all(out);
      if (over_earlier_run) {
        fs::copy(folder.path("earlier"), out, fs::copy_options::recursive);
      } else {
        fs::create_directory(out);
      }
      CreationWatch watch(out);
      const auto started = testing::start_program(
          {"--input-dir", "in", "--output-dir", "killed", "--bootstrap-iter", "2"},
          ProgramOptions{folder.path(""), {{"NO_COLOR", "1"}}});
      // Every file a run writes is created once, under whatever name it uses.
      const bool reached = watch.wait_for(k, started.pid, [](const std::string&) { return true; });
      if (reached) ::kill(started.pid, SIGKILL);
      const ProgramRun run = testing::finish_program(started);
      if (run.exit_status == 128 + SIGKILL) ++killed_while_writing;

      for (const auto& [name, bytes] : tables_of(out)) {
        SCOPED_TRACE(name);
        const bool whole =
            over_earlier_run ? bytes == complete_over_earlier.at(name) || bytes == earlier.at(name)
                             : bytes == complete.at(name);
        EXPECT_TRUE(whole) << bytes.size() << " bytes";
      }
    }
  }
  // The kills came while tables were being written, not after the run.
  EXPECT_GT(killed_while_writing, 0);

  // The next run into the folder clears what the killed runs left under
  // temporary names.
  ASSERT_EQ(folder.run("in", "killed", quick).exit_status, 0);
  for (const std::string& entry : testing::folder_entries(folder.path("killed"))) {
    EXPECT_EQ(entry.find(".tmp-"), std::string::npos) << entry;
    EXPECT_EQ(entry.find(".export-"), std::string::npos) << entry;
  }
}

// The hidden temporaries a killed run leaves are removed by the next run into
// the folder; hidden files of the same form that are not the program's, and
// links, are the user's and stay.
TEST(InterruptedRun, OnlyTheProgramsOwnTemporariesAreRemoved) {
  const ExampleRunFolder folder;
  const fs::path out = folder.path("out");
  fs::create_directory(out);
  const std::vector<std::string> own = {".descriptive_annual_by_scd.csv.tmp-99999",
                                        ".protocol_analysis_summary.md.tmp-5",
                                        ".disclosure_download_check.csv.tmp-12"};
  const std::vector<std::string> others = {".notes.txt.tmp-2", ".data.tmp-12",
                                           ".descriptive_annual_by_scd.tmp-3",
                                           ".my_table.csv.tmp-8"};
  for (const auto& name : own) testing::write_bytes(out / name, "part of a table");
  for (const auto& name : others) testing::write_bytes(out / name, "the user's");
  fs::create_symlink(".notes.txt.tmp-2", out / ".l.tmp-7");
  fs::create_symlink(".notes.txt.tmp-2", out / ".matched_pairs_from_r.csv.tmp-3");
  ASSERT_EQ(folder.run("in", "out", {"--bootstrap-iter", "2"}).exit_status, 0);
  for (const auto& name : own) EXPECT_FALSE(fs::exists(out / name)) << name;
  for (const auto& name : others) {
    EXPECT_EQ(testing::read_whole_file(out / name), "the user's") << name;
  }
  EXPECT_TRUE(fs::is_symlink(out / ".l.tmp-7"));
  EXPECT_TRUE(fs::is_symlink(out / ".matched_pairs_from_r.csv.tmp-3"));
}

// Holds the lock of `folder` as another run of the program would: on the folder.
class LockHolder {
 public:
  explicit LockHolder(const fs::path& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) throw std::runtime_error("lock failed");
  }
  ~LockHolder() { ::close(fd_); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  int fd_;
};

TEST(OverlappingRuns, RunIntoAFolderInUseFailsAtOnceAndTouchesNothing) {
  const ExampleRunFolder folder;
  ASSERT_EQ(folder.run("in", "out").exit_status, 0);
  const auto before = testing::file_tree(folder.path("out"));
  {
    const LockHolder other_run(folder.path("out"));
    const ProgramRun run = folder.run("in", "out", {"--bootstrap-seed", "7"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err,
              "Error: Io(Custom { kind: ResourceBusy, error: \"the output folder out is in use "
              "by another run\" })\n");
    // Refused before the first stage.
    EXPECT_EQ(run.out.find("[1/14"), std::string::npos) << run.out;
    EXPECT_EQ(testing::file_tree(folder.path("out")), before);
  }
  // Once the other run has ended, the folder serves the next run.
  EXPECT_EQ(folder.run("in", "out", {"--bootstrap-seed", "7"}).exit_status, 0);
}

TEST(OverlappingRuns, RunIntoASafeExportFolderInUseFailsBeforeAnyStage) {
  const ExampleRunFolder folder;
  fs::create_directory(folder.path("shared-safe"));
  // Another run holds the folder's lock, which lies on the folder itself.
  const int other_run = ::open(folder.path("shared-safe").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(other_run, 0);
  ASSERT_EQ(::flock(other_run, LOCK_EX | LOCK_NB), 0);
  const ProgramRun run = folder.run("in", "out", {"--safe-export-dir", "shared-safe"});
  ::close(other_run);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err,
            "Error: Io(Custom { kind: ResourceBusy, error: \"the safe-export folder shared-safe "
            "is in use by another run\" })\n");
  EXPECT_EQ(run.out.find("[1/14"), std::string::npos) << run.out;
  // Nothing was written: no output folder, nothing in the folder the other run uses.
  EXPECT_FALSE(fs::exists(folder.path("out")));
  EXPECT_TRUE(fs::is_empty(folder.path("shared-safe")));
}

// Two real runs: the first is paused while it writes its tables, the second into
// the same folder fails; the first then completes with its own tables.
TEST(OverlappingRuns, SecondOfTwoRunsFailsAndTheFirstCompletesWhole) {
  const ExampleRunFolder folder;
  ASSERT_EQ(folder.run("in", "reference").exit_status, 0);
  fs::create_directory(folder.path("out"));
  CreationWatch watch(folder.path("out"));
  const auto first = testing::start_program({"--input-dir", "in", "--output-dir", "out"},
                                            ProgramOptions{folder.path(""), {{"NO_COLOR", "1"}}});
  // The safe-export folder is made before the first table.
  const bool writing =
      watch.wait_for(1, first.pid, [](const std::string& name) { return name != "safe_download"; });
  ASSERT_TRUE(writing);
  ::kill(first.pid, SIGSTOP);

  const ProgramRun second = folder.run("in", "out", {"--bootstrap-seed", "7"});
  ::kill(first.pid, SIGCONT);
  const ProgramRun first_run = testing::finish_program(first);

  EXPECT_EQ(second.exit_status, 1);
  EXPECT_THAT(second.err, HasSubstr("output folder out is in use by another run"));
  EXPECT_EQ(first_run.exit_status, 0) << first_run.err;
  // The summary names the output folder; the tables must be the same.
  EXPECT_EQ(tables_of(folder.path("out")), tables_of(folder.path("reference")));
}

}  // namespace
}  // namespace corvane

// Runs that die or overlap: a killed run leaves every table whole (old or new,
// never a part), and a second run into a folder in use fails at once and touches
// nothing of the first run's.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "e2e/example_run.h"
#include "e2e/expected_outputs.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::ExampleRunFolder;
using ::testing::HasSubstr;
using testing::ProgramOptions;
using testing::ProgramRun;

// Watches a folder for files created in it.
class CreationWatch {
 public:
  explicit CreationWatch(const fs::path& folder) : fd_(::inotify_init1(IN_CLOEXEC)) {
    if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE) < 0) {
      throw std::runtime_error("inotify failed");
    }
  }
  ~CreationWatch() { ::close(fd_); }
  CreationWatch(const CreationWatch&) = delete;
  CreationWatch& operator=(const CreationWatch&) = delete;

  // Waits until `count` created names have passed `counts`, or the process ends.
  bool wait_for(int count, pid_t pid, const std::function<bool(const std::string&)>& counts) {
    alignas(inotify_event) char buffer[4096];
    while (seen_ < count) {
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, 5) == 0) {
        if (!testing::still_running(pid)) return false;
        continue;
      }
      const ssize_t length = ::read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && counts(event->name)) ++seen_;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return true;
  }

 private:
  int fd_;
  int seen_ = 0;
};

bool is_table_name(const std::string& name) { return name.ends_with(".csv"); }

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
      const bool reached = watch.wait_for(
          k, started.pid, [](const std::string& name) { return name != kFolderLockFileName; });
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
  }
}

// Holds the lock of `folder` as another run of the program would.
class LockHolder {
 public:
  explicit LockHolder(const fs::path& folder)
      : fd_(::open((folder / kFolderLockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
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
              "by another run (lock file out/.corvane.lock is held)\" })\n");
    const auto lines = testing::lines_of(run.out);
    ASSERT_GE(lines.size(), 3u) << run.out;
    EXPECT_THAT(lines[1],
                ::testing::MatchesRegex(
                    R"(ERROR \[1/14\] prepare output dir failed after [0-9]+ms: io error: the )"
                    R"(output folder out is in use by another run \(lock file )"
                    R"(out/\.corvane\.lock is held\))"));
    EXPECT_THAT(lines[2], HasSubstr("pipeline failed after"));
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
  // The lock file and the safe-export folder are made before the first table.
  const bool writing = watch.wait_for(1, first.pid, [](const std::string& name) {
    return name != kFolderLockFileName && name != "safe_download";
  });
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

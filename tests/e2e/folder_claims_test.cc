// Runs that overlap in one folder, whatever its role: a folder that one run uses
// as its output folder or its safe-export folder is refused to every other run
// in either role, before the refused run creates or writes anything.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "common/folder_lock.h"
#include "e2e/creation_watch.h"
#include "e2e/example_run.h"
#include "e2e/expected_outputs.h"
#include "e2e/export_snapshot.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::CreationWatch;
using testing::ExampleRunFolder;
using testing::ProgramOptions;
using testing::ProgramRun;

std::map<std::string, std::string> tables_of(const fs::path& folder) {
  auto files = testing::file_tree(folder);
  std::erase_if(files, [](const auto& entry) { return !entry.first.ends_with(".csv"); });
  return files;
}

struct CrossedRun {
  std::string output;
  std::string safe;
  std::string refused_role;  // the folder named in the refusal
  std::string refused_folder;
  std::string left_uncreated;  // the refused run's own folder, which must not appear
};

// Run A writes into "a-out" with its copies in "a-safe" and is paused while it
// writes its tables; runs into A's folders in crossed roles, and in the same
// roles, are refused and make nothing; A then completes whole.
TEST(FolderClaims, AFolderInUseIsRefusedInEitherRole) {
  const ExampleRunFolder folder;
  ASSERT_EQ(folder.run("in", "reference", {"--safe-export-dir", "reference-safe"}).exit_status, 0);
  fs::create_directory(folder.path("a-out"));
  CreationWatch watch(folder.path("a-out"));
  const auto first = testing::start_program(
      {"--input-dir", "in", "--output-dir", "a-out", "--safe-export-dir", "a-safe"},
      ProgramOptions{folder.path(""), {{"NO_COLOR", "1"}}});
  ASSERT_TRUE(watch.wait_for(1, first.pid, [](const std::string&) { return true; }));
  ::kill(first.pid, SIGSTOP);
  const auto a_out = testing::file_tree(folder.path("a-out"));
  const auto a_safe = testing::file_tree(folder.path("a-safe"));

  const std::vector<CrossedRun> cases = {
      {"b-out", "a-out", "safe-export folder", "a-out", "b-out"},
      {"a-safe", "b-safe", "output folder", "a-safe", "b-safe"},
      {"b-out", "a-safe", "safe-export folder", "a-safe", "b-out"},
      {"a-out", "b-safe", "output folder", "a-out", "b-safe"},
  };
  for (const CrossedRun& c : cases) {
    SCOPED_TRACE("--output-dir " + c.output + " --safe-export-dir " + c.safe);
    const ProgramRun run =
        folder.run("in", c.output, {"--safe-export-dir", c.safe, "--bootstrap-seed", "7"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, "Error: Io(Custom { kind: ResourceBusy, error: \"the " + c.refused_role +
                           " " + c.refused_folder + " is in use by another run\" })\n");
    EXPECT_EQ(run.out.find("[1/14"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(folder.path(c.left_uncreated)));
    EXPECT_EQ(testing::file_tree(folder.path("a-out")), a_out);
    EXPECT_EQ(testing::file_tree(folder.path("a-safe")), a_safe);
  }

  ::kill(first.pid, SIGCONT);
  const ProgramRun first_run = testing::finish_program(first);
  EXPECT_EQ(first_run.exit_status, 0) << first_run.err;
  EXPECT_EQ(tables_of(folder.path("a-out")), tables_of(folder.path("reference")));
  EXPECT_EQ(tables_of(folder.path("a-safe")), tables_of(folder.path("reference-safe")));
}

// The lock file of earlier versions is no longer opened: a link in its place,
// even one leading out of the folder, makes nothing where it leads.
TEST(FolderClaims, ALockFileThatIsALinkLeadsNowhere) {
  const ExampleRunFolder folder;
  fs::create_directories(folder.path("out/safe_download"));
  for (const char* dir : {"out", "out/safe_download"}) {
    fs::create_symlink("../outside-" + std::string(dir == std::string("out") ? "1" : "2"),
                       folder.path(dir) / ".corvane.lock");
  }
  const ProgramRun run = folder.run("in", "out");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder.path("outside-1"))));
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder.path("out/outside-2"))));
  EXPECT_TRUE(fs::is_symlink(folder.path("out/.corvane.lock")));
}

std::string busy(const std::string& role, const std::string& folder) {
  return "Error: Io(Custom { kind: ResourceBusy, error: \"the " + role + " " + folder +
         " is in use by another run\" })\n";
}

struct RacedFolder {
  std::string output;
  std::string made_by_another;  // made just before this run's own mkdir of it
};

// A folder that another run makes at the moment this run makes it is not this
// run's: refused at its other folder, the run takes back only what it made.
TEST(FolderClaims, ARefusedRunLeavesAFolderAnotherRunMadeAtTheSameMoment) {
  const ExampleRunFolder folder;
  fs::create_directory(folder.path("z-held"));
  const auto other_run = FolderLock::acquire(folder.path("z-held"), "output folder");
  ASSERT_TRUE(other_run);
  // The output folders come first by their paths: claimed before the refusal.
  const std::vector<RacedFolder> cases = {
      {"a-raced/out", "a-raced"},
      {"a-raced", "a-raced"},
  };
  for (const RacedFolder& c : cases) {
    SCOPED_TRACE("--output-dir " + c.output);
    const ProgramRun run = folder.run_with_env(
        "in", c.output, testing::with_preload({{"CORVANE_TEST_MKDIR_RACED", c.made_by_another}}),
        {"--safe-export-dir", "z-held"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, busy("safe-export folder", "z-held"));
    const fs::path made = folder.path(c.made_by_another);
    std::error_code error;
    EXPECT_TRUE(fs::is_empty(made, error) && fs::is_directory(made)) << error.message();
    fs::remove_all(made);
  }
}

struct SwappedFolder {
  std::vector<std::string> args;
  std::string swapped;  // swapped with a folder another run holds, just before its lock
  std::string role;
};

// A folder swapped for another between its open and its lock is not the one
// locked: the run locks the folder its path names now, and a folder another
// run holds is refused before anything is written, in either role. The folder
// swapped away is left untouched.
TEST(FolderClaims, AFolderSwappedBeforeItsLockIsLockedAtItsPathNow) {
  const ExampleRunFolder folder;
  const std::vector<SwappedFolder> cases = {
      {{"--output-dir", "out", "--skip-disclosure-check"}, "out", "output folder"},
      {{"--output-dir", "out"}, "out", "output folder"},
      {{"--output-dir", "out"}, "out/safe_download", "safe-export folder"},
  };
  for (const SwappedFolder& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + " swapping " + c.swapped);
    fs::remove_all(folder.path("out"));
    fs::remove_all(folder.path("held"));
    fs::create_directories(folder.path(c.swapped));
    fs::create_directory(folder.path("held"));
    const auto other_run = FolderLock::acquire(folder.path("held"), "output folder");
    ASSERT_TRUE(other_run);
    std::vector<std::string> args = {"--input-dir", "in"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramOptions options{folder.path(""),
                           testing::with_preload({{"CORVANE_TEST_SWAP_BEFORE_FLOCK", c.swapped},
                                                  {"CORVANE_TEST_SWAP_WITH", "held"}})};
    options.env["NO_COLOR"] = "1";
    const ProgramRun run = testing::run_program(args, options);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, busy(c.role, c.swapped));
    EXPECT_EQ(run.out.find("[1/14"), std::string::npos) << run.out;
    // The held folder is at the path now; the one swapped away is untouched.
    EXPECT_TRUE(*other_run->is_at(folder.path(c.swapped)));
    EXPECT_TRUE(fs::is_empty(folder.path("held")));
  }
}

struct LinkedFolder {
  std::vector<std::string> args;
  std::string error;
};

// An output or safe-export folder that is a link leading nowhere, or a link on
// its way, is named as one with where it leads, before anything is made.
TEST(FolderClaims, AFolderThatIsABrokenLinkIsSaidPlainly) {
  const ExampleRunFolder folder;
  fs::create_symlink("nowhere", folder.path("gone"));
  fs::create_symlink("loop", folder.path("loop"));
  const std::string gone = "a symbolic link to \\\"nowhere\\\" whose target does not exist";
  const std::vector<LinkedFolder> cases = {
      {{"--output-dir", "gone"},
       "Io(Custom { kind: NotFound, error: \"the output folder gone is " + gone + "\" })"},
      {{"--output-dir", "gone", "--skip-disclosure-check"},
       "Io(Custom { kind: NotFound, error: \"the output folder gone is " + gone + "\" })"},
      {{"--output-dir", "gone/out"},
       "Io(Custom { kind: NotFound, error: \"the output folder gone/out cannot be made: gone is " +
           gone + "\" })"},
      {{"--output-dir", "new", "--safe-export-dir", "gone"},
       "Io(Custom { kind: NotFound, error: \"the safe-export folder gone is " + gone + "\" })"},
      {{"--output-dir", "new", "--safe-export-dir", "loop/safe"},
       "Io(Custom { kind: FilesystemLoop, error: \"the safe-export folder loop/safe cannot be "
       "made: loop is a symbolic link to \\\"loop\\\" that leads round a loop of links\" })"},
  };
  for (const LinkedFolder& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args = {"--input-dir", "in"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun run =
        testing::run_program(args, ProgramOptions{folder.path(""), {{"NO_COLOR", "1"}}});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, "Error: " + c.error + "\n");
    EXPECT_FALSE(fs::exists(folder.path("new")));
    EXPECT_FALSE(fs::exists(folder.path("nowhere")));
  }
}

}  // namespace
}  // namespace corvane

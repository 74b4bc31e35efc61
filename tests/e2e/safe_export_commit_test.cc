// The safe-export folder stays the same folder and a run changes nothing in it
// but its own copies and report, all of them or none: after a failed commit the
// folder is as it was, and after a kill at any moment the next run that locks
// it, even one that then fails, puts back the whole old export or finds the
// whole new one, each with the report that describes it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "e2e/creation_watch.h"
#include "e2e/example_run.h"
#include "e2e/expected_outputs.h"
#include "e2e/export_snapshot.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::CreationWatch;
using testing::ExampleRunFolder;
using testing::export_leftovers;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::ProgramOptions;
using testing::ProgramRun;
using testing::put_file;
using testing::snapshot;
using testing::with_preload;

// An access list in the kernel's form: owner rwx, user 4242 r-x, group r-x,
// mask r-x, others nothing (version 2, then tag, permissions, id per entry).
const std::string kAccessList = [] {
  std::string bytes;
  const auto put = [&](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put(2, 4);
  for (const auto& [tag, perm, id] : {std::tuple{0x01u, 7u, 0xFFFFFFFFu},
                                      {0x02u, 5u, 4242u},
                                      {0x04u, 5u, 0xFFFFFFFFu},
                                      {0x10u, 5u, 0xFFFFFFFFu},
                                      {0x20u, 0u, 0xFFFFFFFFu}}) {
    put(tag, 2);
    put(perm, 2);
    put(id, 4);
  }
  return bytes;
}();

// An earlier run's export in "out/safe_download", with what the user keeps there
// besides: a note, a link and a folder, which no later run touches.
void prepare_earlier_export(const ExampleRunFolder& folder) {
  ASSERT_EQ(folder.run("in", "out", {"--bootstrap-iter", "2"}).exit_status, 0);
  const fs::path safe = folder.path("out/safe_download");
  put_file(safe / "notes.txt", "kept by the user\n");
  fs::create_symlink("disclosure_download_check.csv", safe / "latest");
  put_file(safe / "2019/old_table.csv", "n\n3\n");
  fs::permissions(safe, fs::perms(0750));
  // Who may read the export is also decided by its access list and attributes.
  ASSERT_EQ(::setxattr(safe.c_str(), "user.exported_by", "team-a", 6, 0), 0);
  ASSERT_EQ(::setxattr(safe.c_str(), "system.posix_acl_access", kAccessList.data(),
                       kAccessList.size(), 0),
            0)
      << std::strerror(errno);
  // A table the next run exports for the first time: its copy has no old file.
  put_file(folder.path("out/first_time.csv"), "group,persons\na,2\n");
}

struct CommitFailure {
  std::map<std::string, std::string> seams;
  std::string error;  // a part of the error line
};

// A commit that fails at any of its steps leaves the safe-export folder byte for
// byte, and mode for mode, as it was, and the output folder's report with it;
// nothing of the run's is left in the folder or beside it.
TEST(SafeExportCommit, AFailedCommitLeavesTheExportAsItWas) {
  const ExampleRunFolder folder;
  prepare_earlier_export(folder);
  const auto before = snapshot(folder.path("out/safe_download"));
  const std::string report_before =
      testing::read_whole_file(folder.path("out/disclosure_download_check.csv"));

  const std::vector<CommitFailure> cases = {
      // The journal cannot be put in place: nothing has changed yet.
      {{{"CORVANE_TEST_FAIL_RENAMEAT", ".corvane-export-journal"}},
       "out/safe_download/.corvane-export-journal"},
      // A copy that replaces an old one, early and in the middle.
      {{{"CORVANE_TEST_FAIL_RENAMEAT", "descriptive_annual_by_scd.csv"}},
       "out/safe_download/descriptive_annual_by_scd.csv"},
      {{{"CORVANE_TEST_FAIL_RENAMEAT", "matching_balance_from_r.csv"}},
       "out/safe_download/matching_balance_from_r.csv"},
      // A copy with no old file.
      {{{"CORVANE_TEST_FAIL_RENAMEAT", "first_time.csv"}}, "out/safe_download/first_time.csv"},
      // The report, the last file.
      {{{"CORVANE_TEST_FAIL_RENAMEAT", "disclosure_download_check.csv"}},
       "out/safe_download/disclosure_download_check.csv"},
      // Old copies that could not be linked were set aside: put back all the same.
      {{{"CORVANE_TEST_FAIL_LINKAT", "descriptive_ageband_by_scd.csv"},
        {"CORVANE_TEST_FAIL_RENAMEAT", "disclosure_download_check.csv"}},
       "out/safe_download/disclosure_download_check.csv"},
      // The journal cannot be removed, the commit's last step: the output
      // folder's report, already in place, is taken back too.
      {{{"CORVANE_TEST_FAIL_UNLINKAT", ".corvane-export-journal"}},
       "out/safe_download/.corvane-export-journal"},
      // The output folder's report cannot be put in place, after every copy is.
      {{{"CORVANE_TEST_FAIL_RENAMEAT", "disclosure_download_check.csv"},
        {"CORVANE_TEST_FAIL_RENAMEAT_TEMPORARY", "out"}},
       "\"out/disclosure_download_check.csv"},
  };
  for (const CommitFailure& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.seams));
    const ProgramRun run = folder.run_with_env("in", "out", with_preload(c.seams),
                                               {"--bootstrap-iter", "2", "--bootstrap-seed", "7"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_THAT(run.err, HasSubstr(c.error));
    EXPECT_THAT(run.out, HasSubstr("[12/14] apply disclosure controls failed"));
    EXPECT_EQ(snapshot(folder.path("out/safe_download")), before);
    EXPECT_EQ(testing::read_whole_file(folder.path("out/disclosure_download_check.csv")),
              report_before);
    EXPECT_THAT(export_leftovers(folder.path("out/safe_download")), IsEmpty());
  }

  // Without the fault the new copies and report take the old ones' places; the
  // folder and everything in it that the run does not write stay as they were.
  const ProgramRun run =
      folder.run("in", "out", {"--bootstrap-iter", "2", "--bootstrap-seed", "7"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const auto after = snapshot(folder.path("out/safe_download"));
  EXPECT_NE(after, before);
  for (const char* kept : {".", "notes.txt", "latest", "2019", "2019/old_table.csv"}) {
    ASSERT_TRUE(after.contains(kept)) << kept;
    EXPECT_EQ(after.at(kept), before.at(kept)) << kept;
  }
  EXPECT_EQ(
      testing::read_whole_file(folder.path("out/disclosure_download_check.csv")),
      testing::read_whole_file(folder.path("out/safe_download/disclosure_download_check.csv")));
  EXPECT_THAT(export_leftovers(folder.path("out/safe_download")), IsEmpty());
  // The earlier report, kept aside until the commit, is gone.
  for (const auto& entry : fs::directory_iterator(folder.path("out"))) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  }
}

// With no earlier export, a failure of the output folder's report, or of the
// commit once that report is in place, leaves neither report nor any copy:
// the run takes back the safe-export folder it made, and the report it put.
TEST(SafeExportCommit, AFailureAfterTheOutputReportWithNoEarlierExportLeavesNone) {
  const std::vector<CommitFailure> cases = {
      {{{"CORVANE_TEST_FAIL_RENAMEAT", "disclosure_download_check.csv"},
        {"CORVANE_TEST_FAIL_RENAMEAT_TEMPORARY", "out"}},
       "\"out/disclosure_download_check.csv"},
      {{{"CORVANE_TEST_FAIL_UNLINKAT", ".corvane-export-journal"}},
       "out/safe_download/.corvane-export-journal"},
  };
  for (const CommitFailure& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.seams));
    const ExampleRunFolder folder;
    const ProgramRun run =
        folder.run_with_env("in", "out", with_preload(c.seams), {"--bootstrap-iter", "2"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_THAT(run.err, HasSubstr(c.error));
    EXPECT_THAT(run.out, HasSubstr("[12/14] apply disclosure controls failed"));
    EXPECT_FALSE(fs::exists(folder.path("out/disclosure_download_check.csv")));
    EXPECT_FALSE(fs::exists(folder.path("out/safe_download")));
    for (const auto& entry : fs::directory_iterator(folder.path("out"))) {
      EXPECT_EQ(entry.path().filename().string().find("disclosure_download_check"),
                std::string::npos)
          << entry.path();
    }
  }
}

// A file that another process puts under the name of a copy that had no old
// file, after the run found the name free and before the copy goes in place,
// is never replaced unseen: it is kept aside like an old file, so a commit
// that then fails puts it back, and one that succeeds replaces it as it
// replaces every old file.
TEST(SafeExportCommit, AFileThatAppearsUnderANewCopysNameIsKeptAside) {
  const ExampleRunFolder folder;
  prepare_earlier_export(folder);
  const fs::path planted = folder.path("out/safe_download/first_time.csv");
  const std::string planted_text = "put here by another process\n";
  const ProgramRun failed = folder.run_with_env(
      "in", "out",
      with_preload({{"CORVANE_TEST_PLANT_AFTER_LINKAT", "first_time.csv"},
                    {"CORVANE_TEST_FAIL_RENAMEAT", "disclosure_download_check.csv"}}),
      {"--bootstrap-iter", "2", "--bootstrap-seed", "7"});
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_THAT(failed.err, HasSubstr("out/safe_download/disclosure_download_check.csv"));
  EXPECT_EQ(testing::read_whole_file(planted), planted_text);
  EXPECT_THAT(export_leftovers(folder.path("out/safe_download")), IsEmpty());

  fs::remove(planted);
  const ProgramRun run = folder.run_with_env(
      "in", "out", with_preload({{"CORVANE_TEST_PLANT_AFTER_LINKAT", "first_time.csv"}}),
      {"--bootstrap-iter", "2", "--bootstrap-seed", "7"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(testing::read_whole_file(planted), "group,persons\na,<5\n");
  EXPECT_THAT(export_leftovers(folder.path("out/safe_download")), IsEmpty());
}

// A commit whose undo fails too leaves a mix and its journal, with a WARN line;
// the next run that locks the folder puts it back, even one that then fails.
TEST(SafeExportCommit, AnUndoThatFailsIsFinishedByTheNextRun) {
  const ExampleRunFolder folder;
  prepare_earlier_export(folder);
  const auto before = snapshot(folder.path("out/safe_download"));
  const ProgramRun failed = folder.run_with_env(
      "in", "out",
      with_preload({{"CORVANE_TEST_FAIL_RENAMEAT", "protocol_primary_outcomes.csv"},
                    {"CORVANE_TEST_FAIL_RENAMEAT_TIMES", "0"}}),
      {"--bootstrap-iter", "2", "--bootstrap-seed", "7"});
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_THAT(failed.out, HasSubstr("the next run with this safe-export folder puts it back"));
  EXPECT_NE(snapshot(folder.path("out/safe_download")), before);
  EXPECT_TRUE(fs::exists(folder.path("out/safe_download/.corvane-export-journal")));

  fs::create_directory(folder.path("empty-input"));
  const ProgramRun next = folder.run("empty-input", "out");
  EXPECT_EQ(next.exit_status, 1);
  EXPECT_THAT(next.err, HasSubstr("MissingInput"));
  EXPECT_THAT(next.out, HasSubstr("out/safe_download: an unfinished export was undone; the folder "
                                  "holds the export it held before"));
  EXPECT_EQ(snapshot(folder.path("out/safe_download")), before);
  EXPECT_THAT(export_leftovers(folder.path("out/safe_download")), IsEmpty());
}

// On a file system that cannot exchange two names or refuse to replace one,
// the copies and both reports are still put in place.
TEST(SafeExportCommit, AFileSystemWithoutExchangeStillGetsTheExport) {
  const ExampleRunFolder folder;
  prepare_earlier_export(folder);
  const ProgramRun run =
      folder.run_with_env("in", "out", with_preload({{"CORVANE_TEST_FAIL_RENAMEAT2", "22"}}),
                          {"--bootstrap-iter", "2", "--bootstrap-seed", "7"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string report =
      testing::read_whole_file(folder.path("out/disclosure_download_check.csv"));
  EXPECT_THAT(report, HasSubstr("first_time.csv,exported"));
  EXPECT_EQ(report, testing::read_whole_file(
                        folder.path("out/safe_download/disclosure_download_check.csv")));
  EXPECT_THAT(export_leftovers(folder.path("out/safe_download")), IsEmpty());
}

// Two tables whose names are not UTF-8 each get a copy under their own name and
// a line of their own in the report.
TEST(SafeExportCommit, TableNamesThatAreNotTextKeepTheirOwnCopies) {
  const ExampleRunFolder folder;
  put_file(folder.path("out/t\xFF.csv"), "persons\n3\n");
  put_file(folder.path("out/t\xFE.csv"), "persons\n30\n");
  const ProgramRun run = folder.run("in", "out", {"--bootstrap-iter", "2"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(testing::read_whole_file(folder.path("out/safe_download/t\xFF.csv")), "persons\n<5\n");
  EXPECT_EQ(testing::read_whole_file(folder.path("out/safe_download/t\xFE.csv")), "persons\n30\n");
  for (const char* report :
       {"out/disclosure_download_check.csv", "out/safe_download/disclosure_download_check.csv"}) {
    const std::string text = testing::read_whole_file(folder.path(report));
    EXPECT_THAT(text, HasSubstr("\nt\\xfe.csv,exported,,0,t\\xfe.csv\n")) << report;
    EXPECT_THAT(text, HasSubstr("\nt\\xff.csv,exported_masked,,1,t\\xff.csv\n")) << report;
  }
}

// Writes `count` small tables into `out`, their counts shifted by `shift`.
void write_many_tables(const fs::path& out, int count, int shift) {
  for (int i = 0; i < count; ++i) {
    put_file(out / fmt::format("extra_{:04}.csv", i),
             fmt::format("group,persons,cost\na,{},{}\nb,{},{}\n", (i + shift) % 9, i,
                         (i + shift + 4) % 9, i * 2));
  }
}

bool is_journal(const std::string& name) { return name == ".corvane-export-journal"; }

// Kills at many moments of a long commit (thousands of tables), each followed
// by a run that locks the folder and then fails for want of its input: that
// run leaves the whole earlier export or the whole new one, and nothing of
// the killed run's.
TEST(SafeExportCommit, AKillAtAnyMomentIsPutRightByTheNextRun) {
  constexpr int kTables = 2500;
  const ExampleRunFolder folder;
  const std::vector<std::string> args = {"--input-dir",      "in", "--output-dir", "out",
                                         "--bootstrap-iter", "2"};
  // An input folder without the inputs: the run fails at stage 2, after the lock.
  const std::vector<std::string> failing_args = {"--input-dir", "empty", "--output-dir", "out"};
  // The earlier export, and the tables the killed runs export anew.
  fs::create_directories(folder.path("base/empty"));
  write_many_tables(folder.path("base/out"), kTables, 0);
  fs::copy(folder.path("in"), folder.path("base/in"), fs::copy_options::recursive);
  ASSERT_EQ(testing::run_program(args, ProgramOptions{folder.path("base"), {}}).exit_status, 0);
  write_many_tables(folder.path("base/out"), kTables, 5);
  put_file(folder.path("base/out/safe_download/notes.txt"), "kept by the user\n");
  const auto old_export = snapshot(folder.path("base/out/safe_download"));

  // The new export, and how long its commit takes, from the journal to the end.
  fs::copy(folder.path("base"), folder.path("complete"), fs::copy_options::recursive);
  CreationWatch complete_watch(folder.path("complete/out/safe_download"), IN_MOVED_TO);
  const auto complete = testing::start_program(args, ProgramOptions{folder.path("complete"), {}});
  ASSERT_TRUE(complete_watch.wait_for(1, complete.pid, is_journal));
  const auto commit_start = std::chrono::steady_clock::now();
  ASSERT_EQ(testing::finish_program(complete).exit_status, 0);
  const auto commit_length = std::chrono::steady_clock::now() - commit_start;
  const auto new_export = snapshot(folder.path("complete/out/safe_download"));
  ASSERT_NE(new_export, old_export);

  constexpr int kKills = 16;
  int old_seen = 0;
  int new_seen = 0;
  int mixed_before_the_next_run = 0;
  fs::copy(folder.path("base"), folder.path("killed"), fs::copy_options::recursive);
  for (int k = 0; k <= kKills; ++k) {
    SCOPED_TRACE(::testing::Message() << "kill " << k << " of " << kKills);
    CreationWatch watch(folder.path("killed/out/safe_download"), IN_MOVED_TO);
    const auto started = testing::start_program(args, ProgramOptions{folder.path("killed"), {}});
    if (watch.wait_for(1, started.pid, is_journal)) {
      std::this_thread::sleep_for(commit_length * k / kKills);
      ::kill(started.pid, SIGKILL);
    }
    testing::finish_program(started);
    const auto killed = snapshot(folder.path("killed/out/safe_download"));
    mixed_before_the_next_run += killed != old_export && killed != new_export;

    const ProgramRun next =
        testing::run_program(failing_args, ProgramOptions{folder.path("killed"), {}});
    EXPECT_EQ(next.exit_status, 1) << next.err;
    const auto now = snapshot(folder.path("killed/out/safe_download"));
    const bool is_old = now == old_export;
    const bool is_new = now == new_export;
    EXPECT_TRUE(is_old || is_new) << now.size() << " entries";
    EXPECT_THAT(export_leftovers(folder.path("killed/out/safe_download")), IsEmpty());
    old_seen += is_old;
    new_seen += is_new;
    if (is_new) {
      // Start the next kill from the earlier export again.
      fs::remove_all(folder.path("killed"));
      fs::copy(folder.path("base"), folder.path("killed"), fs::copy_options::recursive);
    }
  }
  EXPECT_GT(old_seen, 0);
  ::testing::Test::RecordProperty("kills_that_left_a_mix", mixed_before_the_next_run);

  ASSERT_EQ(testing::run_program(args, ProgramOptions{folder.path("killed"), {}}).exit_status, 0);
  EXPECT_EQ(snapshot(folder.path("killed/out/safe_download")), new_export);
  EXPECT_THAT(export_leftovers(folder.path("killed/out/safe_download")), IsEmpty());
}

}  // namespace
}  // namespace corvane

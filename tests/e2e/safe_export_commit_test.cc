// The safe-export folder is replaced whole: after a failed commit or a kill at
// any moment it holds the whole old export or the whole new one, each with the
// report that describes it, never a mix.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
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
#include "support/file_bytes.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::CreationWatch;
using testing::ExampleRunFolder;
using ::testing::HasSubstr;
using testing::ProgramOptions;
using testing::ProgramRun;

// Every entry below `folder` with its kind, permission bits and bytes or link
// target, the folder's own mode first: two equal snapshots are the same export.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  struct stat own {};
  ::stat(folder.c_str(), &own);
  entries["."] = fmt::format("folder {:o}", own.st_mode & 07777);
  for (const char* name : {"user.exported_by", "system.posix_acl_access"}) {
    std::string value(256, '\0');
    const ssize_t size = ::getxattr(folder.c_str(), name, value.data(), value.size());
    if (size >= 0)
      entries["." + std::string(name)] = value.substr(0, static_cast<std::size_t>(size));
  }
  for (const std::string& entry : testing::folder_entries(folder)) {
    const fs::path path = folder / entry;
    struct stat info {};
    ::lstat(path.c_str(), &info);
    const std::string mode = fmt::format(" {:o} ", info.st_mode & 07777);
    if (S_ISLNK(info.st_mode)) {
      entries[entry] = "link " + fs::read_symlink(path).string();
    } else if (S_ISDIR(info.st_mode)) {
      entries[entry] = "folder" + mode;
    } else {
      entries[entry] = "file" + mode + testing::read_whole_file(path);
    }
  }
  return entries;
}

void put_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  testing::write_bytes(path, bytes);
}

// What lies beside the safe-export folder "out/safe_download" under a hidden name.
std::vector<std::string> hidden_exports(const fs::path& out) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".safe_download.export-")) found.push_back(name);
  }
  return found;
}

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
// besides: a note, a link and a folder, which every later export carries over.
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
}

std::string asan_options_for_preload() {
  const char* current = std::getenv("ASAN_OPTIONS");
  std::string options = current != nullptr ? current : "";
  if (!options.empty()) options += ":";
  return options + "verify_asan_link_order=0";
}

struct CommitFailure {
  std::string variable;
  std::string value;
  std::string error;  // a part of the error line
};

// A commit that fails leaves the safe-export folder byte for byte, and mode for
// mode, as it was, and the output folder's report with it; nothing is left beside.
TEST(SafeExportCommit, AFailedCommitLeavesTheExportAsItWas) {
  const ExampleRunFolder folder;
  prepare_earlier_export(folder);
  const auto before = snapshot(folder.path("out/safe_download"));
  const std::string report_before =
      testing::read_whole_file(folder.path("out/disclosure_download_check.csv"));

  const std::vector<CommitFailure> cases = {
      {"CORVANE_TEST_FAIL_RENAMEAT2", "22",
       "the safe-export folder out/safe_download cannot be replaced: its file system cannot "
       "exchange two folders in one step: Invalid argument"},
      {"CORVANE_TEST_FAIL_RENAMEAT2", "16",
       "cannot be replaced: it cannot be exchanged with the new export beside it: Device or "
       "resource busy"},
      {"CORVANE_TEST_FAIL_LINKAT", "latest", "out/safe_download/latest"},
  };
  for (const CommitFailure& c : cases) {
    SCOPED_TRACE(c.variable + "=" + c.value);
    const ProgramRun run = folder.run_with_env("in", "out",
                                               {{"LD_PRELOAD", CORVANE_FAIL_CALLS_PRELOAD},
                                                {"ASAN_OPTIONS", asan_options_for_preload()},
                                                {c.variable, c.value}},
                                               {"--bootstrap-iter", "2", "--bootstrap-seed", "7"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_THAT(run.err, HasSubstr(c.error));
    EXPECT_THAT(run.out, HasSubstr("[12/14] apply disclosure controls failed"));
    EXPECT_EQ(snapshot(folder.path("out/safe_download")), before);
    EXPECT_EQ(testing::read_whole_file(folder.path("out/disclosure_download_check.csv")),
              report_before);
    EXPECT_THAT(hidden_exports(folder.path("out")), ::testing::IsEmpty());
  }

  // Without the fault the new export takes the folder's place, with its mode
  // and with everything it does not write itself carried over.
  const ProgramRun run =
      folder.run("in", "out", {"--bootstrap-iter", "2", "--bootstrap-seed", "7"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const auto after = snapshot(folder.path("out/safe_download"));
  EXPECT_NE(after, before);
  for (const char* kept : {".", ".user.exported_by", ".system.posix_acl_access", "notes.txt",
                           "latest", "2019", "2019/old_table.csv"}) {
    ASSERT_TRUE(after.contains(kept)) << kept;
    EXPECT_EQ(after.at(kept), before.at(kept)) << kept;
  }
  EXPECT_EQ(
      testing::read_whole_file(folder.path("out/disclosure_download_check.csv")),
      testing::read_whole_file(folder.path("out/safe_download/disclosure_download_check.csv")));
  EXPECT_THAT(hidden_exports(folder.path("out")), ::testing::IsEmpty());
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

// Kills at many moments of a long disclosure stage (thousands of tables): the
// safe-export folder is always the whole earlier export or the whole new one,
// and the next run clears what the killed ones left beside it.
TEST(SafeExportCommit, AKillAtAnyMomentLeavesTheOldOrTheNewExport) {
  constexpr int kTables = 2500;
  const ExampleRunFolder folder;
  const std::vector<std::string> args = {"--input-dir",      "in", "--output-dir", "out",
                                         "--bootstrap-iter", "2"};
  // The earlier export, and the tables the killed runs export anew.
  fs::create_directory(folder.path("base"));
  write_many_tables(folder.path("base/out"), kTables, 0);
  fs::copy(folder.path("in"), folder.path("base/in"), fs::copy_options::recursive);
  ASSERT_EQ(testing::run_program(args, ProgramOptions{folder.path("base"), {}}).exit_status, 0);
  write_many_tables(folder.path("base/out"), kTables, 5);
  const auto old_export = snapshot(folder.path("base/out/safe_download"));

  // The new export, and how long its disclosure stage takes.
  fs::copy(folder.path("base"), folder.path("complete"), fs::copy_options::recursive);
  CreationWatch complete_watch(folder.path("complete/out"));
  const auto complete = testing::start_program(args, ProgramOptions{folder.path("complete"), {}});
  const auto is_new_export = [](const std::string& name) {
    return name.starts_with(".safe_download.export-");
  };
  ASSERT_TRUE(complete_watch.wait_for(1, complete.pid, is_new_export));
  const auto stage_start = std::chrono::steady_clock::now();
  ASSERT_EQ(testing::finish_program(complete).exit_status, 0);
  const auto stage_length = std::chrono::steady_clock::now() - stage_start;
  const auto new_export = snapshot(folder.path("complete/out/safe_download"));
  ASSERT_NE(new_export, old_export);

  constexpr int kKills = 12;
  int old_seen = 0;
  int new_seen = 0;
  fs::copy(folder.path("base"), folder.path("killed"), fs::copy_options::recursive);
  for (int k = 0; k <= kKills; ++k) {
    SCOPED_TRACE(::testing::Message() << "kill " << k << " of " << kKills);
    CreationWatch watch(folder.path("killed/out"));
    const auto started = testing::start_program(args, ProgramOptions{folder.path("killed"), {}});
    if (watch.wait_for(1, started.pid, is_new_export)) {
      std::this_thread::sleep_for(stage_length * k / kKills);
      ::kill(started.pid, SIGKILL);
    }
    testing::finish_program(started);
    const auto now = snapshot(folder.path("killed/out/safe_download"));
    const bool is_old = now == old_export;
    const bool is_new = now == new_export;
    EXPECT_TRUE(is_old || is_new) << now.size() << " entries";
    old_seen += is_old;
    new_seen += is_new;
    if (is_new) {
      // Start the next kill from the earlier export again.
      fs::remove_all(folder.path("killed"));
      fs::copy(folder.path("base"), folder.path("killed"), fs::copy_options::recursive);
    }
  }
  EXPECT_GT(old_seen, 0);

  ASSERT_EQ(testing::run_program(args, ProgramOptions{folder.path("killed"), {}}).exit_status, 0);
  EXPECT_EQ(snapshot(folder.path("killed/out/safe_download")), new_export);
  EXPECT_THAT(hidden_exports(folder.path("killed/out")), ::testing::IsEmpty());
}

}  // namespace
}  // namespace corvane

// What a run acts on besides its own new files: only the journal and the
// staging folder that a run of the same user left in the safe-export folder.
// A journal or staging folder of another user, a link in their place or a
// damaged journal stops the run before its first stage with everything as it
// was, and the advice it gives works; folders and files that only look like
// the program's own, beside or in the folder, stay; and a run that fails takes
// back the safe-export folder it made.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/example_run.h"
#include "e2e/export_snapshot.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::ExampleRunFolder;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::ProgramOptions;
using testing::ProgramRun;
using testing::put_file;
using testing::snapshot;

constexpr uid_t kPlanter = 65534;
// A user that is neither root nor the one who plants.
constexpr uid_t kPlainUser = 4242;
const std::string kJournal = ".corvane-export-journal";
const std::string kStaging = ".corvane-export-staging";
const std::vector<std::string> kQuick = {"--bootstrap-iter", "2"};

ino_t inode_of(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) throw std::runtime_error("lstat " + path.string());
  return info.st_ino;
}

std::string hex_of(const std::string& bytes) {
  std::string hex;
  for (const unsigned char byte : bytes) hex += fmt::format("{:02x}", byte);
  return hex;
}

// A journal as a run writes it, naming `names` with the inodes given.
std::string journal_naming(const std::vector<std::pair<std::string, ino_t>>& names) {
  std::string text = "corvane export journal 1\n";
  for (const auto& [name, inode] : names) text += fmt::format("{} {}\n", inode, hex_of(name));
  return text + "end\n";
}

void make_private_folder(const fs::path& path) {
  fs::create_directories(path);
  fs::permissions(path, fs::perms::owner_all);
}

void write_private_file(const fs::path& path, const std::string& bytes) {
  put_file(path, bytes);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
}

void give_tree_to(const fs::path& root, uid_t uid) {
  if (::lchown(root.c_str(), uid, uid) != 0) throw std::runtime_error("lchown failed");
  if (!fs::is_directory(fs::symlink_status(root))) return;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (::lchown(entry.path().c_str(), uid, uid) != 0) throw std::runtime_error("lchown failed");
  }
}

// The command that runs the binary as `uid` with no other groups; none when
// there is no setpriv.
std::optional<std::vector<std::string>> as_user(uid_t uid) {
  for (const char* setpriv : {"/usr/bin/setpriv", "/bin/setpriv"}) {
    if (::access(setpriv, X_OK) == 0) {
      return std::vector<std::string>{setpriv, fmt::format("--reuid={}", uid),
                                      fmt::format("--regid={}", uid), "--clear-groups"};
    }
  }
  return std::nullopt;
}

std::vector<std::string> run_args(const std::string& input, const std::string& output,
                                  const std::string& safe) {
  std::vector<std::string> args = {"--input-dir", input, "--output-dir", output};
  if (!safe.empty()) args.insert(args.end(), {"--safe-export-dir", safe});
  args.insert(args.end(), kQuick.begin(), kQuick.end());
  return args;
}

struct Runner {
  std::string what;
  std::optional<uid_t> uid;  // none: the test's own user (root)
};

// Another user plants, in a shared folder with the sticky bit, a journal that
// names the runner's README.txt and approved_release.csv, and a staging folder
// whose old/ holds a file of theirs under the second name. Run by root and by
// a user that is not root, the run is refused before its first stage, naming
// the journal and its owner, and nothing in the folder changes.
TEST(SafeExportLeftovers, AJournalPlantedByAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting as uid 65534 needs root";
  const auto plain_prefix = as_user(kPlainUser);
  if (!plain_prefix) GTEST_SKIP() << "setpriv is not installed";
  const std::vector<Runner> runners = {{"root", std::nullopt}, {"uid 4242", kPlainUser}};
  for (const Runner& runner : runners) {
    SCOPED_TRACE(runner.what);
    const ExampleRunFolder folder;
    const fs::path root = folder.path("in").parent_path();
    fs::permissions(root, fs::perms(0755));
    const fs::path shared = folder.path("shared");
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms(01777));
    const uid_t owner = runner.uid.value_or(0);
    put_file(shared / "README.txt", "read me\n");
    put_file(shared / "approved_release.csv", "group,persons\na,30\n");
    give_tree_to(shared / "README.txt", owner);
    give_tree_to(shared / "approved_release.csv", owner);
    const fs::path out = folder.path("out");
    fs::create_directory(out);
    give_tree_to(out, owner);
    // The planted journal and staging folder, as that user's run would leave them.
    write_private_file(shared / kJournal,
                       journal_naming({{"README.txt", inode_of(shared / "README.txt")},
                                       {"approved_release.csv", 1}}));
    make_private_folder(shared / kStaging / "new");
    make_private_folder(shared / kStaging / "old");
    fs::permissions(shared / kStaging, fs::perms::owner_all);
    write_private_file(shared / kStaging / "old/approved_release.csv", "person_id,cpr\n");
    give_tree_to(shared / kJournal, kPlanter);
    give_tree_to(shared / kStaging, kPlanter);
    const auto before = snapshot(shared);

    ProgramOptions options{root, {{"NO_COLOR", "1"}}};
    if (runner.uid) {
      options.command_prefix = *plain_prefix;
      const ProgramRun probe = testing::run_program({"--help"}, options);
      if (probe.exit_status != 0) GTEST_SKIP() << "cannot run as uid 4242: " << probe.err;
    }
    const ProgramRun run = testing::run_program(run_args("in", "out", "shared"), options);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_THAT(run.err, HasSubstr("kind: PermissionDenied"));
    EXPECT_THAT(run.err, HasSubstr("shared/.corvane-export-journal is owned by uid 65534"));
    EXPECT_THAT(run.err, HasSubstr("move shared/.corvane-export-journal and "
                                   "shared/.corvane-export-staging out of the folder together"));
    EXPECT_THAT(run.out, Not(HasSubstr("[1/14")));
    EXPECT_EQ(snapshot(shared), before);
  }
}

struct LinkedStaging {
  std::string what;
  std::string link;  // which part of the staging folder is a link to a private folder
};

// A staging folder, or a part of it, that is a link to a private folder
// elsewhere is refused before the first stage: nothing is moved out of where
// it leads, and nothing in the safe-export folder changes.
TEST(SafeExportLeftovers, AStagingFolderThatIsALinkIsRefused) {
  const std::vector<LinkedStaging> cases = {
      {"the staging folder", kStaging},
      {"its old/", kStaging + "/old"},
  };
  for (const LinkedStaging& c : cases) {
    SCOPED_TRACE(c.what);
    const ExampleRunFolder folder;
    const fs::path safe = folder.path("safe");
    put_file(safe / "notes.txt", "in the safe-export folder\n");
    make_private_folder(safe / kStaging / "new");
    make_private_folder(safe / kStaging / "old");
    fs::permissions(safe / kStaging, fs::perms::owner_all);
    const fs::path private_folder = folder.path("private");
    make_private_folder(private_folder / "old");
    make_private_folder(private_folder / "new");
    put_file(private_folder / "old/notes.txt", "private notes\n");
    fs::remove_all(safe / c.link);
    fs::create_directory_symlink(c.link == kStaging ? private_folder : private_folder / "old",
                                 safe / c.link);
    write_private_file(safe / kJournal,
                       journal_naming({{"notes.txt", inode_of(safe / "notes.txt") + 1}}));
    const auto safe_before = snapshot(safe);
    const auto private_before = snapshot(private_folder);

    const ProgramRun run =
        folder.run("in", "out", {"--safe-export-dir", "safe", "--bootstrap-iter", "2"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_THAT(run.err, HasSubstr("safe/" + c.link + " is a symbolic link"));
    EXPECT_THAT(run.out, Not(HasSubstr("[1/14")));
    EXPECT_EQ(snapshot(safe), safe_before);
    EXPECT_EQ(snapshot(private_folder), private_before);
  }
}

// A journal the same user writes by hand cannot be told from the program's
// own, but it does only what the program's would: with no staging folder
// beside it, it is refused; with one, it is acted on, and a file it names that
// the user had before the journal was written stays.
TEST(SafeExportLeftovers, AHandWrittenJournalRemovesNoOlderFile) {
  const ExampleRunFolder folder;
  fs::create_directories(folder.path("empty"));
  const fs::path safe = folder.path("safe");
  put_file(safe / "thesis.txt", "my own thesis\n");
  write_private_file(safe / kJournal,
                     journal_naming({{"thesis.txt", inode_of(safe / "thesis.txt")}}));

  const ProgramRun refused = folder.run("empty", "out", {"--safe-export-dir", "safe"});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_THAT(refused.err, HasSubstr("safe/.corvane-export-journal has no staging folder"));
  EXPECT_EQ(testing::read_whole_file(safe / "thesis.txt"), "my own thesis\n");

  make_private_folder(safe / kStaging / "new");
  make_private_folder(safe / kStaging / "old");
  fs::permissions(safe / kStaging, fs::perms::owner_all);
  const ProgramRun acted = folder.run("empty", "out", {"--safe-export-dir", "safe"});
  EXPECT_EQ(acted.exit_status, 1);
  EXPECT_THAT(acted.err, HasSubstr("MissingInput"));
  EXPECT_THAT(acted.out, HasSubstr("safe: an unfinished export was undone"));
  EXPECT_EQ(testing::read_whole_file(safe / "thesis.txt"), "my own thesis\n");
  EXPECT_FALSE(fs::exists(safe / kJournal));
  EXPECT_FALSE(fs::exists(safe / kStaging));
}

// A run whose undo failed leaves its journal and old copies; when the journal
// is then damaged, the next run is refused with advice, and once the user
// has followed it the run after succeeds and the old copies are where the
// advice said.
TEST(SafeExportLeftovers, ADamagedJournalWithTheAdviceFollowed) {
  const ExampleRunFolder folder;
  ASSERT_EQ(folder.run("in", "out", kQuick).exit_status, 0);
  const fs::path safe = folder.path("out/safe_download");
  const auto earlier = snapshot(safe);
  const ProgramRun failed = folder.run_with_env(
      "in", "out",
      testing::with_preload({{"CORVANE_TEST_FAIL_RENAMEAT", "protocol_primary_outcomes.csv"},
                             {"CORVANE_TEST_FAIL_RENAMEAT_TIMES", "0"}}),
      {"--bootstrap-iter", "2", "--bootstrap-seed", "7"});
  ASSERT_EQ(failed.exit_status, 1);
  ASSERT_TRUE(fs::exists(safe / kJournal));
  fs::resize_file(safe / kJournal, 10);
  const auto damaged = snapshot(safe);

  const ProgramRun refused = folder.run("in", "out", kQuick);
  EXPECT_EQ(refused.exit_status, 1);
  const std::string advice =
      "move out/safe_download/.corvane-export-journal and out/safe_download/"
      ".corvane-export-staging out of the folder together (the files an unfinished export "
      "replaced are kept in out/safe_download/.corvane-export-staging/old)";
  EXPECT_THAT(refused.err, HasSubstr("is no journal of this program's"));
  EXPECT_THAT(refused.err, HasSubstr(advice));
  EXPECT_THAT(refused.out, Not(HasSubstr("[1/14")));
  EXPECT_EQ(snapshot(safe), damaged);

  fs::create_directory(folder.path("moved-out"));
  fs::rename(safe / kJournal, folder.path("moved-out") / kJournal);
  fs::rename(safe / kStaging, folder.path("moved-out") / kStaging);
  const ProgramRun next = folder.run("in", "out", kQuick);
  EXPECT_EQ(next.exit_status, 0) << next.err;
  const fs::path kept = folder.path("moved-out") / kStaging / "old";
  int old_copies = 0;
  for (const auto& entry : fs::directory_iterator(kept)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    ASSERT_TRUE(earlier.contains(name));
    EXPECT_EQ(snapshot(kept).at(name), earlier.at(name));
    ++old_copies;
  }
  EXPECT_GT(old_copies, 0);
}

constexpr int kCannotMount = 77;

// Runs `body` in a child process with a mount namespace of its own and returns
// its exit status; kCannotMount when no such namespace can be made here.
int in_private_mounts(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      ::_exit(kCannotMount);
    }
    int code = 1;
    try {
      code = body();
    } catch (...) {
      code = 1;
    }
    ::_exit(code);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Folders that look like the new exports of an earlier version, beside a
// safe-export folder and in an output folder, are the user's and stay with
// everything in them; so does a bind mount at such a name.
TEST(SafeExportLeftovers, FoldersThatLookLikeAnEarlierVersionsExportsStay) {
  const ExampleRunFolder folder;
  const std::vector<fs::path> look_alikes = {folder.path(".safe.export-2024"),
                                             folder.path("out/.safe_download.export-7")};
  for (const fs::path& look_alike : look_alikes) {
    put_file(look_alike / "kept.csv", "group,persons\na,30\n");
    put_file(look_alike / "inner/notes.txt", "notes\n");
  }
  std::map<fs::path, std::map<std::string, std::string>> before;
  for (const fs::path& look_alike : look_alikes) before[look_alike] = snapshot(look_alike);
  ASSERT_EQ(folder.run("in", "out", kQuick).exit_status, 0);
  ASSERT_EQ(
      folder.run("in", "out2", {"--safe-export-dir", "safe", "--bootstrap-iter", "2"}).exit_status,
      0);
  for (const fs::path& look_alike : look_alikes) {
    SCOPED_TRACE(look_alike.string());
    EXPECT_EQ(snapshot(look_alike), before.at(look_alike));
    EXPECT_EQ(testing::read_whole_file(look_alike / "kept.csv"), "group,persons\na,30\n");
    EXPECT_EQ(testing::read_whole_file(look_alike / "inner/notes.txt"), "notes\n");
  }

  // A folder bound at such a name beside the safe-export folder.
  const fs::path source = folder.path("bound-source");
  for (int f = 0; f < 3; ++f) put_file(source / fmt::format("f{}.csv", f), "n\n3\n");
  const fs::path bound = folder.path(".safe.export-99");
  fs::create_directory(bound);
  const auto source_before = snapshot(source);
  const int status = in_private_mounts([&] {
    if (::mount(source.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return kCannotMount;
    }
    const ProgramRun run =
        testing::run_program({"--input-dir", "in", "--output-dir", "out3", "--safe-export-dir",
                              "safe", "--bootstrap-iter", "2"},
                             ProgramOptions{folder.path(""), {{"NO_COLOR", "1"}}});
    return run.exit_status == 0 && snapshot(bound) == source_before ? 0 : 1;
  });
  if (status == kCannotMount) GTEST_SKIP() << "no bind mount can be made here";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(snapshot(source), source_before);
}

// Hidden files in the safe-export folder named like a table's temporary, in
// any case, are the user's: they stay, and a writer that holds one open
// during the run renames it into place afterwards.
TEST(SafeExportLeftovers, FilesThatLookLikeTemporariesStayAndALiveWriterFinishes) {
  const ExampleRunFolder folder;
  ASSERT_EQ(folder.run("in", "out", kQuick).exit_status, 0);
  const fs::path safe = folder.path("out/safe_download");
  const std::vector<std::string> look_alikes = {".budget.csv.tmp-12345", ".Notes.CSV.tmp-1",
                                                ".mydata.csv.tmp-1"};
  for (const std::string& name : look_alikes) put_file(safe / name, "the user's " + name + "\n");

  // The writer: a child process that opens its temporary, writes part of it,
  // and finishes and renames it when told to.
  int ready[2];
  int go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    const std::string temporary = (safe / fmt::format(".live.csv.tmp-{}", ::getpid())).string();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    bool ok = fd >= 0 && ::write(fd, "group,persons\n", 14) == 14;
    ok = ::write(ready[1], "r", 1) == 1 && ok;
    char byte = 0;
    ok = ::read(go[0], &byte, 1) == 1 && ok;
    ok = ok && ::write(fd, "a,40\n", 5) == 5 && ::close(fd) == 0;
    ok = ok && ::rename(temporary.c_str(), (safe / "live.csv").c_str()) == 0;
    ::_exit(ok ? 0 : 1);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  const ProgramRun run =
      folder.run("in", "out", {"--bootstrap-iter", "2", "--bootstrap-seed", "7"});
  EXPECT_EQ(::write(go[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  for (const int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);

  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(testing::read_whole_file(safe / "live.csv"), "group,persons\na,40\n");
  for (const std::string& name : look_alikes) {
    EXPECT_EQ(testing::read_whole_file(safe / name), "the user's " + name + "\n") << name;
  }
}

struct WrongFolderRun {
  std::string what;
  std::vector<std::string> args;
  std::vector<std::string> made_before;  // folders there before the run
  std::vector<std::string> gone;         // folders the run made and takes back
  std::vector<std::string> kept;
};

// A run that fails takes back the safe-export folder, and the folders on the
// way to it, that it made and that are still empty; the output folder, which
// stage 1 makes, and folders that were there before stay.
TEST(SafeExportLeftovers, ARunThatFailsTakesBackTheSafeExportFolderItMade) {
  const std::vector<WrongFolderRun> cases = {
      {"run in a folder with no inputs, all by default",
       {},
       {},
       {"descriptive_native/safe_download"},
       {"descriptive_native"}},
      {"a safe-export folder two folders deep",
       {"--output-dir", "out", "--safe-export-dir", "a/b/safe"},
       {},
       {"a"},
       {"out"}},
      {"a safe-export folder that was there",
       {"--output-dir", "out", "--safe-export-dir", "there/safe"},
       {"there/safe"},
       {},
       {"there/safe"}},
  };
  for (const WrongFolderRun& c : cases) {
    SCOPED_TRACE(c.what);
    const testing::TempDir dir;
    for (const std::string& made : c.made_before) fs::create_directories(dir.path() / made);
    const ProgramRun run = testing::run_program(c.args, ProgramOptions{dir.path(), {}});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_THAT(run.err, HasSubstr("MissingInput"));
    for (const std::string& gone : c.gone) EXPECT_FALSE(fs::exists(dir.path() / gone)) << gone;
    for (const std::string& kept : c.kept) EXPECT_TRUE(fs::is_directory(dir.path() / kept)) << kept;
  }
}

}  // namespace
}  // namespace corvane

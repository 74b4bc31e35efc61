#include "disclosure_control/export_journal.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/held_folder.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

TEST(ExportJournal, NamesOfAnyBytesComeBackAsWritten) {
  const std::vector<JournalEntry> entries = {{"table.csv", 17},
                                             {"t\xFF\n \\.csv", 18446744073709551615u},
                                             {"disclosure_download_check.csv", 1}};
  const auto back = parse_journal(journal_text(entries));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ((*back)[i].name, entries[i].name);
    EXPECT_EQ((*back)[i].new_inode, entries[i].new_inode);
  }
  EXPECT_TRUE(parse_journal(journal_text({})));
}

// A journal that is not whole, or names anything but one entry of the folder,
// is none: the folder is never changed by it.
TEST(ExportJournal, AnythingButAWholeJournalOfPlainNamesIsRefused) {
  const std::string head = "corvane export journal 1\n";
  const std::vector<std::string> refused = {
      "",
      head,                                      // cut before its end
      head + "5 61\n",                           // cut before its end
      "corvane export journal 2\n5 61\nend\n",   // another kind
      head + "end\n5 61\n",                      // something after the end
      head + "end",                              // the last line not ended
      head + "5 2f6574632f706173737764\nend\n",  // "/etc/passwd"
      head + "5 2e2e\nend\n",                    // ".."
      head + "5 2e\nend\n",                      // "."
      head + "5 \nend\n",                        // no name
      head + "5 610\nend\n",                     // half a byte
      head + "5 zz\nend\n",                      // not hex
      head + "5 610061\nend\n",                  // a NUL byte
      head + "x 61\nend\n",                      // no inode
      head + "561\nend\n",                       // no space
  };
  for (const std::string& text : refused) {
    EXPECT_FALSE(parse_journal(text)) << text;
  }
}

constexpr uid_t kOtherUser = 65534;

ino_t inode_of(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_ino;
}

// A folder as a run makes it: owner-only, whatever the umask.
void make_private_folder(const fs::path& path) {
  fs::create_directory(path);
  fs::permissions(path, fs::perms::owner_all);
}

void write_private_file(const fs::path& path, const std::string& bytes) {
  testing::write_bytes(path, bytes);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
}

// Every entry below `folder` with its kind, owner, mode and bytes or target.
std::map<std::string, std::string> tree_of(const fs::path& folder) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    std::string shown = std::to_string(info.st_uid) + " " + std::to_string(info.st_mode);
    if (S_ISLNK(info.st_mode)) shown += " -> " + fs::read_symlink(entry.path()).string();
    if (S_ISREG(info.st_mode)) shown += " " + testing::file_bytes(entry.path());
    found[entry.path().lexically_relative(folder).string()] = shown;
  }
  return found;
}

// What a run of this user leaves when it is killed while it puts its files in
// place in `safe`: the staging folder, and the journal written before the
// files went in place. "replaced.csv" is in place, its old file kept aside;
// "added.csv", which had no old file, is in place; "not_reached.csv" is not.
void leave_killed_run(const fs::path& safe) {
  const fs::path staging = safe / std::string(kExportStagingName);
  fs::create_directories(safe);
  for (const fs::path& folder : {staging, staging / "new", staging / "old"}) {
    make_private_folder(folder);
  }
  testing::write_bytes(safe / "replaced.csv", "old\n");
  testing::write_bytes(safe / "not_reached.csv", "old\n");
  testing::write_bytes(staging / "new/replaced.csv", "new\n");
  testing::write_bytes(staging / "new/added.csv", "new\n");
  testing::write_bytes(staging / "new/not_reached.csv", "new\n");
  testing::write_bytes(safe / "notes.txt", "the user's\n");
  const std::vector<JournalEntry> entries = {
      {"replaced.csv", inode_of(staging / "new/replaced.csv")},
      {"added.csv", inode_of(staging / "new/added.csv")},
      {"not_reached.csv", inode_of(staging / "new/not_reached.csv")},
      {"never_there.csv", 1}};
  write_private_file(safe / std::string(kExportJournalName), journal_text(entries));
  // Put in place after the journal, as a run does.
  fs::create_hard_link(safe / "replaced.csv", staging / "old/replaced.csv");
  fs::rename(staging / "new/replaced.csv", safe / "replaced.csv");
  fs::rename(staging / "new/added.csv", safe / "added.csv");
}

// Undone, the folder holds its old export and everything else as it was, and
// the run's own names are gone.
TEST(ExportJournal, AnUnfinishedExportIsPutBackAsTheJournalSays) {
  const testing::TempDir dir;
  const fs::path safe = dir.path() / "safe";
  leave_killed_run(safe);
  // A file another process put under a name the journal gives stays.
  testing::write_bytes(safe / "never_there.csv", "someone else's\n");

  const testing::HeldFolder folder(safe);
  ASSERT_TRUE(undo_unfinished_export(folder.folder().fd, safe));
  EXPECT_EQ(testing::file_bytes(safe / "replaced.csv"), "old\n");
  EXPECT_FALSE(fs::exists(safe / "added.csv"));
  EXPECT_EQ(testing::file_bytes(safe / "not_reached.csv"), "old\n");
  EXPECT_EQ(testing::file_bytes(safe / "never_there.csv"), "someone else's\n");
  EXPECT_EQ(testing::file_bytes(safe / "notes.txt"), "the user's\n");
  EXPECT_FALSE(fs::exists(safe / std::string(kExportJournalName)));
  EXPECT_FALSE(fs::exists(safe / std::string(kExportStagingName)));

  // Nothing left to undo: nothing changes.
  ASSERT_TRUE(undo_unfinished_export(folder.folder().fd, safe));
  EXPECT_EQ(testing::file_bytes(safe / "replaced.csv"), "old\n");
}

// A file the journal names with no old file beside it goes only when it is the
// file the run put there: made by this user and put in place after the
// journal was written. A journal written by hand that names an older file of
// the user's, or another user's file, leaves it.
TEST(ExportJournal, OnlyAFilePutInPlaceAfterTheJournalByThisUserIsRemoved) {
  const testing::TempDir dir;
  const fs::path safe = dir.path() / "safe";
  leave_killed_run(safe);
  const fs::path staging = safe / std::string(kExportStagingName);
  // Written before the journal: the user's own.
  testing::write_bytes(safe / "thesis.txt", "my own thesis\n");
  testing::write_bytes(staging / "new/theirs.csv", "theirs\n");
  const bool as_root = ::geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(::chown((staging / "new/theirs.csv").c_str(), kOtherUser, kOtherUser), 0);
  }
  // Changes within one tick of the clock's coarse time are at one moment.
  const timespec pause{0, 20'000'000};
  ::nanosleep(&pause, nullptr);
  write_private_file(safe / std::string(kExportJournalName),
                     journal_text({{"added.csv", inode_of(safe / "added.csv")},
                                   {"thesis.txt", inode_of(safe / "thesis.txt")},
                                   {"theirs.csv", inode_of(staging / "new/theirs.csv")}}));
  ::nanosleep(&pause, nullptr);
  // Put in place after the journal.
  fs::rename(staging / "new/theirs.csv", safe / "theirs.csv");
  fs::rename(safe / "added.csv", staging / "new/added.csv");
  fs::rename(staging / "new/added.csv", safe / "added.csv");

  const testing::HeldFolder folder(safe);
  ASSERT_TRUE(undo_unfinished_export(folder.folder().fd, safe));
  EXPECT_FALSE(fs::exists(safe / "added.csv"));
  EXPECT_EQ(testing::file_bytes(safe / "thesis.txt"), "my own thesis\n");
  if (!as_root) GTEST_SKIP() << "another user's file needs root";
  EXPECT_EQ(testing::file_bytes(safe / "theirs.csv"), "theirs\n");
}

struct NotLeftByThisUser {
  std::string what;
  // Changes what a killed run of this user left in `safe`; `elsewhere` is a
  // folder beside it. Returns false when it needs root and the test has none.
  std::function<bool(const fs::path& safe, const fs::path& elsewhere)> change;
  std::string kind;
  std::string says;  // what the error says, after the entry's path
};

bool give_to_other_user(const fs::path& path) {
  if (::geteuid() != 0) return false;
  if (::lchown(path.c_str(), kOtherUser, kOtherUser) != 0) throw std::runtime_error("lchown");
  return true;
}

// A journal or staging folder that is not what a run of this user leaves is
// refused before anything changes, naming the entry and its owner, and the
// user is told to move both out and where the old files are.
TEST(ExportJournal, WhatARunOfThisUserDidNotLeaveIsRefusedAndNothingChanges) {
  const std::string journal(kExportJournalName);
  const std::string staging(kExportStagingName);
  const std::vector<NotLeftByThisUser> cases = {
      {"the journal a link to a journal elsewhere",
       [&](const fs::path& safe, const fs::path& elsewhere) {
         fs::rename(safe / journal, elsewhere / "journal");
         fs::create_symlink(elsewhere / "journal", safe / journal);
         return true;
       },
       "InvalidData", journal + " is a symbolic link"},
      {"a folder under the journal's name",
       [&](const fs::path& safe, const fs::path&) {
         fs::remove(safe / journal);
         make_private_folder(safe / journal);
         return true;
       },
       "InvalidData", journal + " is not a regular file"},
      {"a journal others may write",
       [&](const fs::path& safe, const fs::path&) {
         fs::permissions(safe / journal, fs::perms(0622));
         return true;
       },
       "PermissionDenied", journal + " can be written by others than its owner (mode 0622)"},
      {"the staging folder a link to a private folder elsewhere",
       [&](const fs::path& safe, const fs::path& elsewhere) {
         fs::rename(safe / staging, elsewhere / "private");
         fs::create_symlink(elsewhere / "private", safe / staging);
         return true;
       },
       "InvalidData", staging + " is a symbolic link"},
      {"a staging folder others may write",
       [&](const fs::path& safe, const fs::path&) {
         fs::permissions(safe / staging, fs::perms(0770));
         return true;
       },
       "PermissionDenied", staging + " can be written by others than its owner (mode 0770)"},
      {"old/ a link to a folder elsewhere",
       [&](const fs::path& safe, const fs::path& elsewhere) {
         fs::rename(safe / staging / "old", elsewhere / "old");
         fs::create_symlink(elsewhere / "old", safe / staging / "old");
         return true;
       },
       "InvalidData", staging + "/old is a symbolic link"},
      {"new/ others may write",
       [&](const fs::path& safe, const fs::path&) {
         fs::permissions(safe / staging / "new", fs::perms(0703));
         return true;
       },
       "PermissionDenied", staging + "/new can be written by others than its owner (mode 0703)"},
      {"a journal of another user",
       [&](const fs::path& safe, const fs::path&) { return give_to_other_user(safe / journal); },
       "PermissionDenied", journal + " is owned by uid 65534"},
      {"a staging folder of another user",
       [&](const fs::path& safe, const fs::path&) { return give_to_other_user(safe / staging); },
       "PermissionDenied", staging + " is owned by uid 65534"},
      {"old/ of another user",
       [&](const fs::path& safe, const fs::path&) {
         return give_to_other_user(safe / staging / "old");
       },
       "PermissionDenied", staging + "/old is owned by uid 65534"},
      {"a journal with no staging folder",
       [&](const fs::path& safe, const fs::path& elsewhere) {
         fs::rename(safe / staging, elsewhere / "moved");
         return true;
       },
       "InvalidData", journal + " has no staging folder with its two parts beside it"},
      {"a journal cut short",
       [&](const fs::path& safe, const fs::path&) {
         fs::resize_file(safe / journal, 30);
         return true;
       },
       "InvalidData", journal + " is no journal of this program's"},
  };
  std::vector<std::string> skipped;
  for (const NotLeftByThisUser& c : cases) {
    SCOPED_TRACE(c.what);
    const testing::TempDir dir;
    const fs::path safe = dir.path() / "safe";
    const fs::path elsewhere = dir.path() / "elsewhere";
    fs::create_directory(elsewhere);
    leave_killed_run(safe);
    if (!c.change(safe, elsewhere)) {
      skipped.push_back(c.what);
      continue;
    }
    const auto before = tree_of(dir.path());
    const testing::HeldFolder folder(safe);
    const auto undone = undo_unfinished_export(folder.folder().fd, safe);
    if (undone) {
      ADD_FAILURE() << "acted on";
      continue;
    }
    ASSERT_NE(undone.error().as_io(), nullptr);
    EXPECT_EQ(undone.error().as_io()->kind, c.kind);
    const std::string text = pipeline_error_display_fmt(undone.error());
    EXPECT_THAT(text, ::testing::HasSubstr((safe / c.says).string()));
    EXPECT_THAT(text, ::testing::HasSubstr(fmt::format(
                          "move {0}/{1} and {0}/{2} out of the folder together (the files an "
                          "unfinished export replaced are kept in {0}/{2}/old)",
                          safe.string(), journal, staging)));
    EXPECT_EQ(tree_of(dir.path()), before);
  }
  if (!skipped.empty()) GTEST_SKIP() << "need root: " << ::testing::PrintToString(skipped);
}

constexpr int kCannotMount = 77;

// A part of the staging folder that is another file system (a mount at its
// name) is refused: what lies on it is never moved or removed.
TEST(ExportJournal, AStagingFolderOnAnotherFileSystemIsRefused) {
  const testing::TempDir dir;
  const fs::path safe = dir.path() / "safe";
  leave_killed_run(safe);
  const fs::path old = safe / std::string(kExportStagingName) / "old";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("corvane-test", old.c_str(), "tmpfs", 0, "size=1m,mode=0700") != 0) {
      ::_exit(kCannotMount);
    }
    testing::write_bytes(old / "replaced.csv", "on the mount\n");
    const testing::HeldFolder folder(safe);
    const auto undone = undo_unfinished_export(folder.folder().fd, safe);
    const bool refused =
        !undone &&
        pipeline_error_display_fmt(undone.error()).find("old lies on another file system") !=
            std::string::npos;
    const bool kept = testing::file_bytes(old / "replaced.csv") == "on the mount\n" &&
                      fs::exists(safe / std::string(kExportJournalName));
    ::_exit(refused && kept ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannotMount) GTEST_SKIP() << "no tmpfs can be mounted here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The staging folder is emptied through the folder the run made and opened,
// and its name removed only while it names that folder: when it was moved
// away meanwhile and a link or another folder put at its name, these stay
// and what the link leads to is untouched.
TEST(ExportJournal, TheStagingFolderIsRemovedAsTheFolderItMade) {
  const std::vector<std::string> put_in_its_place = {"an empty folder", "a link"};
  for (const std::string& put : put_in_its_place) {
    SCOPED_TRACE(put);
    const testing::TempDir dir;
    const fs::path safe = dir.path() / "safe";
    fs::create_directory(safe);
    const testing::HeldFolder folder(safe);
    auto staging = OpenStaging::make(folder.folder().fd, safe);
    ASSERT_TRUE(staging) << pipeline_error_display_fmt(staging.error());
    const fs::path name = safe / std::string(kExportStagingName);
    testing::write_bytes(name / "new/t.csv", "new\n");
    fs::rename(name, dir.path() / "moved");
    const fs::path elsewhere = dir.path() / "elsewhere";
    fs::create_directory(elsewhere);
    testing::write_bytes(elsewhere / "kept.txt", "kept\n");
    if (put == "a link") {
      fs::create_directory_symlink(elsewhere, name);
    } else {
      fs::create_directory(name);
    }
    staging->remove(folder.folder().fd, safe);
    EXPECT_TRUE(fs::exists(fs::symlink_status(name)));
    EXPECT_EQ(testing::file_bytes(elsewhere / "kept.txt"), "kept\n");
    EXPECT_TRUE(fs::is_empty(dir.path() / "moved"));
  }
}

}  // namespace
}  // namespace corvane

/*
 * Tests the writing of files atomically into a held folder. AtomicFile::create takes a hidden
 * temporary name built from the process id and an attempt number, skips names that are already
 * taken, and returns an error once every name is taken. write adds text to the temporary, and
 * commit renames the temporary over the final name. Dropping an uncommitted file removes its
 * temporary. write_file_atomically runs create, write and commit in one call, and
 * remove_stale_temporaries clears leftovers. The tests check the results by listing folders and
 * reading files back; write and commit return a value that tests false on success.
 */
#include "common/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/program_runner.h"
#include "support/held_folder.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::read_whole_file;

// Returns the name of the folder's single entry, or an empty path when the folder holds zero
// entries or more than one. Comparing the result with a name therefore checks both which name
// remains and that nothing else was left beside it.
fs::path only_entry(const fs::path& dir) {
  std::vector<fs::path> entries(fs::directory_iterator(dir), fs::directory_iterator{});
  return entries.size() == 1 ? entries.front().filename() : fs::path();
}

TEST(AtomicFile, TemporaryNamesAreHiddenAndNoTables) {
  const std::string pid = std::to_string(::getpid());
  // The first attempt adds no suffix, and later attempts add "-attempt". For pid 4321 the name is
  // ".table.csv.tmp-4321" and then ".table.csv.tmp-4321-1". The leading dot hides the temporary.
  EXPECT_EQ(atomic_temporary_name("table.csv"), ".table.csv.tmp-" + pid);
  EXPECT_EQ(atomic_temporary_name("table.csv", 1), ".table.csv.tmp-" + pid + "-1");
  EXPECT_EQ(atomic_temporary_name("table.csv", kAtomicTemporaryNames - 1),
            ".table.csv.tmp-" + pid + "-" + std::to_string(kAtomicTemporaryNames - 1));
  for (int attempt = 0; attempt < kAtomicTemporaryNames; ++attempt) {
    // The extension is always ".tmp-…", so anything that looks for ".csv" files never picks up a
    // half-written temporary.
    EXPECT_NE(fs::path(atomic_temporary_name("table.csv", attempt)).extension(), ".csv");
  }
}

TEST(AtomicFile, FinalNameShowsNothingUntilTheCommit) {
  const testing::TempDir dir;
  const fs::path path = dir.path() / "report.md";
  auto file = AtomicFile::create(dir.folder(), "report.md");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->final_path(), path);
  // Each write adds to the same temporary, and the final name stays absent until the commit.
  EXPECT_FALSE(file->write("first part, "));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(file->write("second part"));
  EXPECT_FALSE(fs::exists(path));
  // Only the temporary exists. It takes the attempt-0 name because nothing else occupies that
  // name.
  EXPECT_EQ(only_entry(dir.path()), file->temporary_name());
  EXPECT_EQ(file->temporary_name(), atomic_temporary_name("report.md"));

  EXPECT_FALSE(file->commit());
  EXPECT_EQ(read_whole_file(path), "first part, second part");
  EXPECT_EQ(only_entry(dir.path()), "report.md");
  EXPECT_TRUE(file->commit());  // a second commit has nothing to commit
}

TEST(AtomicFile, CommitReplacesAnOldFileWhole) {
  const testing::TempDir dir;
  // The old content is much longer than the new text. If the file were written in place without
  // being truncated, leftover 'o' bytes would show after the commit.
  const fs::path path = dir.write_file("table.csv", std::string(20000, 'o'));
  auto file = AtomicFile::create(dir.folder(), "table.csv");
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->write("new\n"));
  EXPECT_EQ(read_whole_file(path), std::string(20000, 'o'));
  EXPECT_FALSE(file->commit());
  EXPECT_EQ(read_whole_file(path), "new\n");
}

// A link under the final name is replaced by the file, not written through.
TEST(AtomicFile, CommitReplacesALinkAtTheFinalName) {
  const testing::TempDir dir;
  const fs::path victim = dir.write_file("victim.txt", "precious\n");
  fs::create_directory(dir.path() / "out");
  fs::create_symlink(victim, dir.path() / "out" / "table.csv");
  const testing::HeldFolder out(dir.path() / "out");
  // The commit renames the temporary over the link itself, so the link's target keeps its content.
  ASSERT_TRUE(write_file_atomically(out.folder(), "table.csv", "new\n"));
  EXPECT_FALSE(fs::is_symlink(dir.path() / "out" / "table.csv"));
  EXPECT_EQ(read_whole_file(dir.path() / "out" / "table.csv"), "new\n");
  EXPECT_EQ(read_whole_file(victim), "precious\n");
}

TEST(AtomicFile, GivenUpFileLeavesTheOldOneAndNoTemporary) {
  const testing::TempDir dir;
  const fs::path path = dir.write_file("table.csv", "old\n");
  {
    auto file = AtomicFile::create(dir.folder(), "table.csv");
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->write("half of a new tab"));
    // The temporary's owner moves into an inner variable that is destroyed at the closing brace.
    // That destruction must remove the temporary exactly once, and the moved-from file must do
    // nothing.
    AtomicFile moved = std::move(*file);  // the moved-from file owns nothing
  }
  EXPECT_EQ(read_whole_file(path), "old\n");
  // After the uncommitted file is dropped, only the old file is left, unchanged.
  EXPECT_EQ(only_entry(dir.path()), "table.csv");
}

TEST(AtomicFile, FailuresAreIoErrors) {
  const testing::TempDir dir;
  // The folder is removed while it is held: nothing can be made in it.
  fs::create_directory(dir.path() / "gone");
  {
    const testing::HeldFolder gone(dir.path() / "gone");
    // The handle still refers to the now-deleted folder, so making the temporary there fails with
    // ENOENT. The error's path joins the held folder's path with the final name.
    fs::remove(dir.path() / "gone");
    const auto missing = AtomicFile::create(gone.folder(), "table.csv");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().os_code, ENOENT);
    EXPECT_EQ(missing.error().path, dir.path() / "gone" / "table.csv");
  }

  // A folder under the final name fails the rename and leaves no temporary.
  fs::create_directory(dir.path() / "table.csv");
  // Renaming a regular file over a folder fails, so the commit reports an Io error.
  const Status status = write_file_atomically(dir.folder(), "table.csv", "x");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().kind(), PipelineError::Kind::Io);
  // The failed commit still removes its temporary, and the folder under the final name is left as
  // it was.
  EXPECT_EQ(only_entry(dir.path()), "table.csv");
  EXPECT_TRUE(fs::is_directory(dir.path() / "table.csv"));
}

TEST(AtomicFile, WriteFileAtomicallyWritesTheWholeText) {
  const testing::TempDir dir;
  ASSERT_TRUE(write_file_atomically(dir.folder(), "summary.md", "# Summary\n"));
  EXPECT_EQ(read_whole_file(dir.path() / "summary.md"), "# Summary\n");
  // Empty text still replaces the earlier file rather than leaving it in place.
  ASSERT_TRUE(write_file_atomically(dir.folder(), "summary.md", ""));
  EXPECT_EQ(read_whole_file(dir.path() / "summary.md"), "");
  EXPECT_EQ(only_entry(dir.path()), "summary.md");
}

// What lies under a name: its kind, where a link leads, and a file's bytes.
std::string describe(const fs::path& path) {
  // symlink_status does not follow links, so a link is described by its own target path rather
  // than by whatever it points to.
  const fs::file_status status = fs::symlink_status(path);
  switch (status.type()) {
    case fs::file_type::symlink:
      return "link to " + fs::read_symlink(path).string();
    case fs::file_type::regular:
      return "file " + read_whole_file(path);
    case fs::file_type::fifo:
      return "pipe";
    case fs::file_type::directory:
      return "folder of " +
             std::to_string(std::distance(fs::directory_iterator(path), fs::directory_iterator{}));
    case fs::file_type::not_found:
      return "nothing";
    default:
      return "other";
  }
}

// Each case pairs a label for SCOPED_TRACE with a function that puts something under the temporary
// name, given "at". The function may point into the sibling folder "outside".
struct Planted {
  std::string kind;
  std::function<void(const fs::path& at, const fs::path& outside)> plant;
};

// Whatever lies under the temporary name is never opened: a link is not
// followed (to a file, or to nothing, where a file would be made), a file is
// not truncated, a pipe is not opened; the file is written all the same, under
// another temporary name.
TEST(AtomicFile, WhatLiesAtTheTemporaryNameStaysAsItIs) {
  const std::vector<Planted> cases = {
      {"link to a file outside",
       [](const fs::path& at, const fs::path& outside) {
         fs::create_symlink(outside / "victim.txt", at);
       }},
      {"link to nothing",
       [](const fs::path& at, const fs::path& outside) {
         fs::create_symlink(outside / "made-through-the-link.txt", at);
       }},
      {"link to a folder",
       [](const fs::path& at, const fs::path& outside) { fs::create_symlink(outside, at); }},
      {"file with content",
       [](const fs::path& at, const fs::path&) { testing::write_bytes(at, "someone's data\n"); }},
      {"pipe",
       [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
      {"folder",
       [](const fs::path& at, const fs::path&) {
         fs::create_directory(at);
         testing::write_bytes(at / "inner.txt", "inner\n");
       }},
  };
  for (const Planted& planted : cases) {
    SCOPED_TRACE(planted.kind);
    const testing::TempDir dir;
    const fs::path outside = dir.path() / "outside";
    const fs::path out = dir.path() / "out";
    fs::create_directories(outside);
    fs::create_directories(out);
    testing::write_bytes(outside / "victim.txt", "precious\n");
    // This is the attempt-0 name, the first one the writer would try.
    const fs::path at = out / atomic_temporary_name("table.csv");
    planted.plant(at, outside);
    // This snapshot is compared after the write to prove that the planted entry was neither
    // followed, nor truncated, nor opened.
    const std::string before = describe(at);
    const auto outside_before = testing::folder_entries(outside);

    // The folder is held only after the planting, so the writer meets the planted entry already in
    // place.
    const testing::HeldFolder held(out);
    ASSERT_TRUE(write_file_atomically(held.folder(), "table.csv", "a,b\n1,2\n"));
    EXPECT_EQ(read_whole_file(out / "table.csv"), "a,b\n1,2\n");
    EXPECT_EQ(describe(at), before);
    EXPECT_EQ(read_whole_file(outside / "victim.txt"), "precious\n");
    EXPECT_EQ(testing::folder_entries(outside), outside_before);
    // No temporary is left beside the planted entry.
    EXPECT_EQ(testing::folder_entries(out).size(), planted.kind == "folder" ? 3u : 2u);
  }
}

// Each taken name is passed over; when every one is taken the file fails with
// a clear error naming it, and nothing is touched.
TEST(AtomicFile, TakenTemporaryNamesArePassedOverUntilTheyRunOut) {
  const testing::TempDir dir;
  const fs::path victim = dir.write_file("victim.txt", "precious\n");
  fs::create_directory(dir.path() / "out");
  const fs::path out = dir.path() / "out";
  const testing::HeldFolder held(out);
  // Links fill attempts 0 up to the second-to-last, so only the last name stays free. With 100
  // names, links take attempts 0 through 98.
  for (int attempt = 0; attempt < kAtomicTemporaryNames - 1; ++attempt) {
    fs::create_symlink(victim, out / atomic_temporary_name("table.csv", attempt));
  }
  auto last = AtomicFile::create(held.folder(), "table.csv");
  ASSERT_TRUE(last);
  // Every earlier name is passed over, and the last one is used and committed normally.
  EXPECT_EQ(last->temporary_name(), atomic_temporary_name("table.csv", kAtomicTemporaryNames - 1));
  EXPECT_FALSE(last->write("new\n"));
  EXPECT_FALSE(last->commit());
  EXPECT_EQ(read_whole_file(out / "table.csv"), "new\n");

  // Taking the last name as well leaves no free name for the next create.
  fs::create_symlink(victim, out / atomic_temporary_name("table.csv", kAtomicTemporaryNames - 1));
  const auto entries_before = testing::folder_entries(out);
  const auto none = AtomicFile::create(held.folder(), "table.csv");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind, "AlreadyExists");
  EXPECT_EQ(none.error().path, out / "table.csv");
  EXPECT_EQ(none.error().display(),
            (out / "table.csv").string() +
                ": all 100 temporary names for it are taken by files this run did not make");
  // A create that fails because every name is taken neither makes nor removes any entry.
  EXPECT_EQ(testing::folder_entries(out), entries_before);
  EXPECT_EQ(read_whole_file(out / "table.csv"), "new\n");
  EXPECT_EQ(read_whole_file(victim), "precious\n");
}

// The file goes into the folder that was opened, even when its path has been
// renamed away and a link to another folder put in its place meanwhile.
TEST(AtomicFile, WritesIntoTheOpenFolderWhereverItsPathLeads) {
  const testing::TempDir dir;
  fs::create_directory(dir.path() / "out");
  fs::create_directory(dir.path() / "elsewhere");
  const testing::HeldFolder held(dir.path() / "out");
  auto file = AtomicFile::create(held.folder(), "table.csv");
  ASSERT_TRUE(file);
  // The path now leads to another folder through a link, but the held handle still points at the
  // renamed folder.
  fs::rename(dir.path() / "out", dir.path() / "moved");
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "out");
  EXPECT_FALSE(file->write("new\n"));
  EXPECT_FALSE(file->commit());
  // A new file made through the same handle also lands in the renamed folder.
  ASSERT_TRUE(write_file_atomically(held.folder(), "summary.md", "# Summary\n"));
  EXPECT_EQ(testing::folder_entries(dir.path() / "moved"),
            (std::vector<std::string>{"summary.md", "table.csv"}));
  EXPECT_EQ(read_whole_file(dir.path() / "moved" / "table.csv"), "new\n");
  EXPECT_TRUE(testing::folder_entries(dir.path() / "elsewhere").empty());

  // A file given up there is removed there.
  {
    auto given_up = AtomicFile::create(held.folder(), "other.csv");
    ASSERT_TRUE(given_up);
    // The three entries are summary.md, table.csv and the uncommitted temporary of other.csv.
    // Dropping that file at the closing brace leaves two.
    EXPECT_EQ(testing::folder_entries(dir.path() / "moved").size(), 3u);
  }
  EXPECT_EQ(testing::folder_entries(dir.path() / "moved").size(), 2u);
}

// Only the hidden temporaries of the files the program writes in a folder go:
// not another name's, not a link, not a folder, not another user's file.
TEST(AtomicFile, StaleTemporariesOfOwnFilesAreRemovedAndNothingElse) {
  const testing::TempDir dir;
  // The predicate names the program's own final names. A stale temporary is a dot, one of these
  // names, ".tmp-", digits, and an optional "-digits". For example, ".a.tmp-1.tmp-42" matches the
  // own name "a.tmp-1".
  const auto is_own_file = [](std::string_view name) {
    return name == "table.csv" || name == "report.md" || name == "a.tmp-1";
  };
  const std::vector<std::string> stale = {".table.csv.tmp-123", ".report.md.tmp-9",
                                          ".a.tmp-1.tmp-42", ".table.csv.tmp-123-1",
                                          ".report.md.tmp-9-99"};
  // Each kept name breaks that pattern. ".table.csv.tmp-12a" has a non-digit, ".other.csv.tmp-3"
  // belongs to a name that is not the program's own, "..table.csv.tmp-4" yields ".table.csv", and
  // ".table.csv.tmp-1-2-3" has one part too many.
  const std::vector<std::string> kept = {
      "table.csv",         ".corvane.lock",      "x.tmp-12",
      ".table.tmp-",       ".table.csv.tmp-12a", ".tmp-5",
      "notes.tmp-7.csv",   ".notes.txt.tmp-2",   ".data.tmp-12",
      ".other.csv.tmp-3",  "..table.csv.tmp-4",  ".table.csv.tmp-12-",
      ".table.csv.tmp--1", ".table.csv.tmp-1-x", ".table.csv.tmp-1-2-3"};
  for (const auto& name : stale) dir.write_file(name, "part");
  for (const auto& name : kept) dir.write_file(name, "keep");
  // This folder matches the pattern but is kept, because only regular files are removed.
  fs::create_directory(dir.path() / ".report.md.tmp-3");  // only files are removed
  // Links that match the pattern are kept as well, since they are not regular files.
  fs::create_symlink("table.csv", dir.path() / ".table.csv.tmp-7");
  fs::create_symlink("table.csv", dir.path() / ".table.csv.tmp-7-1");
  // Only root can chown a file to another uid, so the case of another user's file runs only when
  // the test runs as root.
  const bool other_user = ::geteuid() == 0;
  if (other_user) {
    dir.write_file(".table.csv.tmp-77", "another user's");
    ASSERT_EQ(::chown((dir.path() / ".table.csv.tmp-77").c_str(), 65534, 65534), 0);
  }
  remove_stale_temporaries(dir.folder(), is_own_file);
  for (const auto& name : stale) EXPECT_FALSE(fs::exists(dir.path() / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir.path() / name)) << name;
  EXPECT_TRUE(fs::is_directory(dir.path() / ".report.md.tmp-3"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / ".table.csv.tmp-7"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / ".table.csv.tmp-7-1"));
  if (other_user) {
    EXPECT_EQ(read_whole_file(dir.path() / ".table.csv.tmp-77"), "another user's");
  }
}

}  // namespace
}  // namespace corvane

#include "common/folder_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "common/claim_folder.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// One rule for every role: a folder locked as one run's output folder is
// refused as another's safe-export folder, and the other way round.
TEST(FolderLock, AFolderInUseIsRefusedInEitherRole) {
  const testing::TempDir dir;
  for (const auto& [held_as, asked_as] : {std::pair{"output folder", "safe-export folder"},
                                          std::pair{"safe-export folder", "output folder"},
                                          std::pair{"output folder", "output folder"}}) {
    SCOPED_TRACE(std::string(held_as) + " then " + asked_as);
    auto first = FolderLock::acquire(dir.path(), held_as);
    ASSERT_TRUE(first) << pipeline_error_debug_fmt(first.error());
    // Each acquire opens the folder anew, so a second one conflicts even in the
    // same process, as another run's would.
    const auto second = FolderLock::acquire(dir.path(), asked_as);
    ASSERT_FALSE(second);
    ASSERT_EQ(second.error().kind(), PipelineError::Kind::Io);
    EXPECT_EQ(second.error().as_io()->kind, "ResourceBusy");
    EXPECT_EQ(pipeline_error_display_fmt(second.error()), "io error: the " + std::string(asked_as) +
                                                              " " + dir.path().string() +
                                                              " is in use by another run");
  }
  // The lock lies on the folder itself: nothing is made in it.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The lock file ".corvane.lock" of earlier versions is neither opened nor
// followed: a link in its place leads nowhere new.
TEST(FolderLock, AnOldLockFileOrALinkInItsPlaceIsLeftAlone) {
  const testing::TempDir dir;
  fs::create_directory(dir.path() / "out");
  fs::create_symlink(dir.path() / "elsewhere.txt", dir.path() / "out" / ".corvane.lock");
  {
    const auto lock = FolderLock::acquire(dir.path() / "out", "output folder");
    ASSERT_TRUE(lock);
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere.txt"));
  }
  EXPECT_TRUE(fs::is_symlink(dir.path() / "out" / ".corvane.lock"));
}

TEST(FolderLock, ReleasedWithItsOwner) {
  const testing::TempDir dir;
  std::optional<Result<FolderLock>> first(FolderLock::acquire(dir.path(), "output folder"));
  ASSERT_TRUE(*first);
  FolderLock moved = std::move(**first);
  first.reset();  // the moved-from lock releases nothing
  EXPECT_FALSE(FolderLock::acquire(dir.path(), "output folder"));
  { const FolderLock gone = std::move(moved); }
  auto again = FolderLock::acquire(dir.path(), "output folder");
  ASSERT_TRUE(again);

  // Assigning one lock over another releases the one it replaces.
  fs::create_directory(dir.path() / "b");
  auto other = FolderLock::acquire(dir.path() / "b", "output folder");
  ASSERT_TRUE(other);
  *again = std::move(*other);
  EXPECT_TRUE(FolderLock::acquire(dir.path(), "output folder"));
  EXPECT_FALSE(FolderLock::acquire(dir.path() / "b", "output folder"));
}

TEST(FolderLock, OtherFoldersAreIndependent) {
  const testing::TempDir dir;
  fs::create_directory(dir.path() / "a");
  fs::create_directory(dir.path() / "a" / "b");
  const auto a = FolderLock::acquire(dir.path() / "a", "output folder");
  const auto b = FolderLock::acquire(dir.path() / "a" / "b", "safe-export folder");
  EXPECT_TRUE(a);
  EXPECT_TRUE(b);
}

TEST(FolderLock, MissingFolderIsIoError) {
  const testing::TempDir dir;
  const auto lock = FolderLock::acquire(dir.path() / "missing", "output folder");
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind(), PipelineError::Kind::Io);
  EXPECT_EQ(lock.error().as_io()->os_code, ENOENT);
}

// A folder put in the place of the locked one (as a committing run does with
// its safe-export folder) is not the locked folder.
TEST(FolderLock, KnowsWhetherItsFolderIsStillAtThePath) {
  const testing::TempDir dir;
  fs::create_directory(dir.path() / "safe");
  const auto lock = FolderLock::acquire(dir.path() / "safe", "safe-export folder");
  ASSERT_TRUE(lock);
  EXPECT_TRUE(*lock->is_at(dir.path() / "safe"));
  fs::rename(dir.path() / "safe", dir.path() / "old");
  fs::create_directory(dir.path() / "safe");
  EXPECT_FALSE(*lock->is_at(dir.path() / "safe"));
  EXPECT_TRUE(*lock->is_at(dir.path() / "old"));
  // The new folder is free; the old one is still held.
  EXPECT_TRUE(FolderLock::acquire(dir.path() / "safe", "safe-export folder"));
  EXPECT_FALSE(FolderLock::acquire(dir.path() / "old", "safe-export folder"));
}

TEST(FolderLock, ReadOnlyFolderIsLocked) {
  const testing::TempDir dir;
  fs::create_directory(dir.path() / "ro");
  ::chmod((dir.path() / "ro").c_str(), 0555);
  const auto lock = FolderLock::acquire(dir.path() / "ro", "output folder");
  ::chmod((dir.path() / "ro").c_str(), 0755);
  EXPECT_TRUE(lock);
}

// A folder is made only as far as the lock then holds: a refused claim takes
// back every folder it made.
TEST(ClaimFolder, MadeFoldersAreRemovedWhenTheLockIsRefused) {
  const testing::TempDir dir;
  fs::create_directory(dir.path() / "out");
  const auto existing = lock_folder_if_present(dir.path() / "out", "output folder");
  ASSERT_TRUE(existing && *existing);
  EXPECT_FALSE(lock_folder_if_present(dir.path() / "out", "output folder"));
  const auto absent = lock_folder_if_present(dir.path() / "new/a", "output folder");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(*absent);
  EXPECT_FALSE(fs::exists(dir.path() / "new"));

  auto made = create_and_lock_folder(dir.path() / "new/a/b", "output folder");
  ASSERT_TRUE(made);
  EXPECT_TRUE(fs::is_directory(dir.path() / "new/a/b"));
  EXPECT_FALSE(create_and_lock_folder(dir.path() / "new/a/b", "output folder"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "new/a/b"));  // it was there before
}

}  // namespace
}  // namespace corvane

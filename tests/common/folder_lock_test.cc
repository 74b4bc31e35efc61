#include "common/folder_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

TEST(FolderLock, SecondLockOfTheFolderFailsNamingIt) {
  const testing::TempDir dir;
  auto first = FolderLock::acquire(dir.path(), "output folder");
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->held());
  EXPECT_TRUE(fs::is_regular_file(dir.path() / kFolderLockFileName));

  // Each acquire opens the lock file anew, so a second one conflicts even in
  // the same process, as another run's would.
  const auto second = FolderLock::acquire(dir.path(), "output folder");
  ASSERT_FALSE(second);
  ASSERT_EQ(second.error().kind(), PipelineError::Kind::Io);
  EXPECT_EQ(second.error().as_io()->kind, "ResourceBusy");
  const std::string text = pipeline_error_display_fmt(second.error());
  EXPECT_NE(text.find("output folder " + dir.path().string() + " is in use by another run"),
            std::string::npos)
      << text;
}

TEST(FolderLock, InPlaceLeavesNothingInTheFolder) {
  const testing::TempDir dir;
  EXPECT_FALSE(FolderLock::is_held_elsewhere(dir.path()));
  {
    auto first = FolderLock::acquire_in_place(dir.path(), "safe-export folder");
    ASSERT_TRUE(first) << pipeline_error_debug_fmt(first.error());
    EXPECT_TRUE(fs::is_empty(dir.path()));
    const auto second = FolderLock::acquire_in_place(dir.path(), "safe-export folder");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().as_io()->kind, "ResourceBusy");
    EXPECT_EQ(
        pipeline_error_display_fmt(second.error()),
        "io error: the safe-export folder " + dir.path().string() + " is in use by another run");
    // The two kinds of lock are apart: the folder's lock file is not taken.
    EXPECT_FALSE(FolderLock::is_held_elsewhere(dir.path()));
  }
  EXPECT_TRUE(FolderLock::acquire_in_place(dir.path(), "safe-export folder"));
  EXPECT_FALSE(FolderLock::acquire_in_place(dir.path() / "missing", "safe-export folder"));

  auto file_lock = FolderLock::acquire(dir.path(), "output folder");
  ASSERT_TRUE(file_lock);
  EXPECT_TRUE(FolderLock::is_held_elsewhere(dir.path()));
}

TEST(FolderLock, ReleasedWithItsOwner) {
  const testing::TempDir dir;
  std::optional<Result<FolderLock>> first(FolderLock::acquire(dir.path(), "output folder"));
  ASSERT_TRUE(*first);
  FolderLock moved = std::move(**first);
  first.reset();  // the moved-from lock releases nothing
  EXPECT_FALSE(FolderLock::acquire(dir.path(), "output folder"));
  { const FolderLock gone = std::move(moved); }
  EXPECT_TRUE(FolderLock::acquire(dir.path(), "output folder"));
}

TEST(FolderLock, OtherFoldersAreIndependent) {
  const testing::TempDir dir;
  fs::create_directory(dir.path() / "a");
  fs::create_directory(dir.path() / "b");
  const auto a = FolderLock::acquire(dir.path() / "a", "output folder");
  const auto b = FolderLock::acquire(dir.path() / "b", "safe-export folder");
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

TEST(FolderLock, ReadOnlyFolderIsLeftToItsWritersToFail) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  const testing::TempDir dir;
  fs::create_directory(dir.path() / "ro");
  ::chmod((dir.path() / "ro").c_str(), 0555);
  const auto lock = FolderLock::acquire(dir.path() / "ro", "output folder");
  ::chmod((dir.path() / "ro").c_str(), 0755);
  ASSERT_TRUE(lock);
  EXPECT_FALSE(lock->held());
}

}  // namespace
}  // namespace corvane

#include "common/folder_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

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

// A lock counts only while the path names the locked folder: not once the
// folder is renamed away or removed.
TEST(FolderLock, KnowsWhetherItsFolderIsStillAtThePath) {
  const testing::TempDir dir;
  fs::create_directory(dir.path() / "safe");
  const auto lock = FolderLock::acquire(dir.path() / "safe", "safe-export folder");
  ASSERT_TRUE(lock);
  EXPECT_TRUE(*lock->is_at(dir.path() / "safe"));
  fs::rename(dir.path() / "safe", dir.path() / "old");
  EXPECT_FALSE(*lock->is_at(dir.path() / "safe"));
  fs::create_directory(dir.path() / "safe");
  EXPECT_FALSE(*lock->is_at(dir.path() / "safe"));
  EXPECT_TRUE(*lock->is_at(dir.path() / "old"));
  // The new folder is free; the old one is still held.
  EXPECT_TRUE(FolderLock::acquire(dir.path() / "safe", "safe-export folder"));
  EXPECT_FALSE(FolderLock::acquire(dir.path() / "old", "safe-export folder"));
  fs::remove(dir.path() / "old");
  EXPECT_FALSE(*lock->is_at(dir.path() / "old"));
}

TEST(FolderLock, ReadOnlyFolderIsLocked) {
  const testing::TempDir dir;
  fs::create_directory(dir.path() / "ro");
  ::chmod((dir.path() / "ro").c_str(), 0555);
  const auto lock = FolderLock::acquire(dir.path() / "ro", "output folder");
  ::chmod((dir.path() / "ro").c_str(), 0755);
  EXPECT_TRUE(lock);
}

// A claim made the folders it needed; given up, it takes back those it made,
// innermost first, but never one that existed before, holds anything, or is
// held by another run.
TEST(ClaimFolder, GivingUpTakesBackOnlyWhatItMadeAndNoOneUses) {
  const testing::TempDir dir;
  fs::create_directory(dir.path() / "old");
  auto claim = claim_folder(dir.path() / "old/new/a/b", "output folder");
  ASSERT_TRUE(claim) << pipeline_error_debug_fmt(claim.error());
  ASSERT_EQ(claim->made.size(), 3u);
  EXPECT_TRUE(*claim->lock.is_at(dir.path() / "old/new/a/b"));
  give_up_claim(std::move(*claim));
  EXPECT_TRUE(fs::is_empty(dir.path() / "old"));

  // Another run holds a folder this one made on the way (it made that its own
  // folder meanwhile): that folder, and so the ones above it, stay.
  claim = claim_folder(dir.path() / "x/y/z", "output folder");
  ASSERT_TRUE(claim);
  auto other = FolderLock::acquire(dir.path() / "x/y", "safe-export folder");
  ASSERT_TRUE(other);
  give_up_claim(std::move(*claim));
  EXPECT_FALSE(fs::exists(dir.path() / "x/y/z"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "x/y"));

  // A folder holding a file stays; a folder made again in its place after a
  // removal is not the one made.
  claim = claim_folder(dir.path() / "p/q", "output folder");
  ASSERT_TRUE(claim);
  fs::create_directory(dir.path() / "p/kept");
  fs::remove(dir.path() / "p/q");
  fs::create_directory(dir.path() / "p/q");
  give_up_claim(std::move(*claim));
  EXPECT_TRUE(fs::is_directory(dir.path() / "p/q"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "p/kept"));
}

// Runs started together that make and lock one missing folder: each round one
// holds it, the other is refused as busy, and the refused one never takes the
// folder away from under the one that holds it.
TEST(ClaimFolder, ClaimsStartedTogetherEachHoldTheFolderAloneOrAreRefused) {
  const testing::TempDir dir;
  int refused_rounds = 0;
  for (int round = 0; round < 300; ++round) {
    const fs::path target = dir.path() / ("r" + std::to_string(round)) / "out/safe";
    std::atomic<int> ready = 0;
    std::array<std::optional<Result<FolderClaim>>, 2> claims;
    const auto claim_it = [&](std::size_t i) {
      ready.fetch_add(1);
      while (ready.load() < 2) {
      }
      claims[i].emplace(claim_folder(target, "output folder"));
    };
    std::thread first(claim_it, 0);
    std::thread second(claim_it, 1);
    first.join();
    second.join();
    int held = 0;
    for (auto& claim : claims) {
      if (*claim) {
        ++held;
        EXPECT_TRUE(*(*claim)->lock.is_at(target)) << "round " << round;
      } else {
        ++refused_rounds;
        EXPECT_EQ((*claim).error().as_io()->kind, "ResourceBusy") << "round " << round;
      }
    }
    EXPECT_EQ(held, 1) << "round " << round;
  }
  EXPECT_GT(refused_rounds, 0);
}

}  // namespace
}  // namespace corvane

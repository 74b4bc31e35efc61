#include "analysis_pipeline/claim_run_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/folder_lock.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

std::string display(const PipelineError& error) { return pipeline_error_display_fmt(error); }

TEST(ClaimRunFolders, BothFoldersLockedInPlaceWithNothingInThem) {
  const testing::TempDir dir;
  FolderSettings folders =
      FolderSettings::for_input(dir.path(), dir.path() / "out", dir.path() / "new/safe");
  DisclosureSettings disclosure;
  auto locks = claim_run_folders(folders, disclosure);
  ASSERT_TRUE(locks) << pipeline_error_debug_fmt(locks.error());
  ASSERT_TRUE(locks->output && locks->safe_export);
  EXPECT_TRUE(fs::is_empty(folders.safe_export_dir));
  EXPECT_TRUE(fs::is_empty(folders.output_dir));

  // A second run finds the safe folder in use, however it names the folder.
  folders.output_dir = dir.path() / "other";
  folders.safe_export_dir = dir.path() / "new/./safe/";
  auto second = claim_run_folders(folders, disclosure);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().as_io()->kind, "ResourceBusy");
  EXPECT_NE(display(second.error())
                .find("safe-export folder " + folders.safe_export_dir.string() +
                      " is in use by another run"),
            std::string::npos);
  locks->safe_export.reset();
  EXPECT_TRUE(claim_run_folders(folders, disclosure));

  // Switched off: the safe folder is neither checked, created nor locked.
  disclosure.apply = false;
  folders.safe_export_dir = dir.path() / "never";
  auto off = claim_run_folders(folders, disclosure);
  ASSERT_TRUE(off);
  EXPECT_TRUE(off->output);
  EXPECT_FALSE(off->safe_export);
  EXPECT_FALSE(fs::exists(folders.safe_export_dir));
}

TEST(ClaimRunFolders, RefusedBeforeAnythingIsCreated) {
  const testing::TempDir dir;
  const FolderSettings folders =
      FolderSettings::for_input(dir.path(), dir.path() / "new/out", dir.path() / "new");
  auto locks = claim_run_folders(folders, DisclosureSettings{});
  ASSERT_FALSE(locks);
  EXPECT_EQ(locks.error().kind(), PipelineError::Kind::InvalidArgument);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A run refused at its second folder takes back the first, which it made, and
// the folders above it that it made: a refused run leaves nothing behind.
TEST(ClaimRunFolders, ARefusedRunTakesBackTheFoldersItMade) {
  const testing::TempDir dir;
  fs::create_directory(dir.path() / "zz-held");
  const auto other_run = FolderLock::acquire(dir.path() / "zz-held", "output folder");
  ASSERT_TRUE(other_run);
  // The output folder comes first by its path, so it is made before the refusal.
  const FolderSettings folders =
      FolderSettings::for_input(dir.path(), dir.path() / "made/out", dir.path() / "zz-held");
  auto locks = claim_run_folders(folders, DisclosureSettings{});
  ASSERT_FALSE(locks);
  EXPECT_EQ(display(locks.error()), "io error: the safe-export folder " +
                                        folders.safe_export_dir.string() +
                                        " is in use by another run");
  EXPECT_FALSE(fs::exists(dir.path() / "made"));
}

struct HeldPair {
  std::string output;
  std::string safe;
  std::string refused_role;
};

// The two folders are claimed in one order by their resolved paths, whatever
// their roles and however they are named: two runs with crossed roles then
// both go for the same folder first, and one of them gets both, where claiming
// in the order given could leave each holding one and both refused. Seen here
// through which folder a run refuses when both are held.
TEST(ClaimRunFolders, TheFoldersAreClaimedInTheOrderOfTheirResolvedPaths) {
  const testing::TempDir dir;
  for (const char* name : {"a", "b", "x"}) fs::create_directory(dir.path() / name);
  const auto held_a = FolderLock::acquire(dir.path() / "a", "output folder");
  const auto held_b = FolderLock::acquire(dir.path() / "b", "output folder");
  ASSERT_TRUE(held_a && held_b);
  const std::vector<HeldPair> cases = {
      {"a", "b", "output folder"},
      {"b", "a", "safe-export folder"},
      // "x/../a" is "a": it comes first although "x" comes after "b".
      {"b", "x/../a", "safe-export folder"},
      {"x/../a", "b", "output folder"},
  };
  for (const HeldPair& c : cases) {
    SCOPED_TRACE("output " + c.output + ", safe " + c.safe);
    const FolderSettings folders =
        FolderSettings::for_input(dir.path(), dir.path() / c.output, dir.path() / c.safe);
    auto locks = claim_run_folders(folders, DisclosureSettings{});
    ASSERT_FALSE(locks);
    const fs::path& first =
        c.refused_role == "output folder" ? folders.output_dir : folders.safe_export_dir;
    EXPECT_EQ(display(locks.error()), "io error: the " + c.refused_role + " " + first.string() +
                                          " is in use by another run");
  }
}

// An output folder that cannot be made is stage 1's to report, and so is a safe
// folder inside it; another run's lock is not.
TEST(ClaimRunFolders, AFolderThatCannotBeMadeIsLeftToTheStageThatMakesIt) {
  const testing::TempDir dir;
  dir.write_file("file", "not a folder");
  const FolderSettings inside =
      FolderSettings::for_input(dir.path(), dir.path() / "file/out", dir.path() / "file/out/safe");
  auto locks = claim_run_folders(inside, DisclosureSettings{});
  ASSERT_TRUE(locks) << pipeline_error_debug_fmt(locks.error());
  EXPECT_FALSE(locks->output);
  EXPECT_FALSE(locks->safe_export);

  const FolderSettings outside =
      FolderSettings::for_input(dir.path(), dir.path() / "out", dir.path() / "file/safe");
  locks = claim_run_folders(outside, DisclosureSettings{});
  ASSERT_FALSE(locks);
  EXPECT_EQ(locks.error().as_io()->os_code, ENOTDIR);
  EXPECT_FALSE(fs::exists(dir.path() / "out"));
}

}  // namespace
}  // namespace corvane

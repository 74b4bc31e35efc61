#include "disclosure_control/exchange_into_place.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

AtomicFile complete_file(const testing::TempDir& dir, const std::string& bytes) {
  auto file = AtomicFile::create(dir.folder(), "report.csv");
  if (!file) throw std::runtime_error("create failed");
  if (file->write(bytes) || file->close()) throw std::runtime_error("write failed");
  return std::move(*file);
}

// Put in place over an old file, the new file can be taken back and the old
// one is then under its name again; kept, the old one goes with the file.
TEST(ExchangeIntoPlace, TheOldFileComesBackOrGoes) {
  const testing::TempDir dir;
  const fs::path report = dir.path() / "report.csv";
  for (const bool taken_back : {true, false}) {
    SCOPED_TRACE(taken_back ? "taken back" : "kept");
    testing::write_bytes(report, "old\n");
    {
      AtomicFile file = complete_file(dir, "new\n");
      auto placed = ExchangedFile::put_in_place(file);
      ASSERT_TRUE(placed) << pipeline_error_display_fmt(placed.error());
      EXPECT_EQ(testing::file_bytes(report), "new\n");
      EXPECT_EQ(testing::file_bytes(dir.path() / file.temporary_name()), "old\n");
      if (taken_back) {
        ASSERT_TRUE(placed->take_back());
      }
    }
    EXPECT_EQ(testing::file_bytes(report), taken_back ? "old\n" : "new\n");
    // Nothing is left under the temporary name.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  }
}

// With no old file the new one is renamed into place, and taking it back
// removes it, but only it: a file put there since stays.
TEST(ExchangeIntoPlace, WithNoOldFileOnlyTheNewOneIsTakenBack) {
  const testing::TempDir dir;
  const fs::path report = dir.path() / "report.csv";
  AtomicFile file = complete_file(dir, "new\n");
  auto placed = ExchangedFile::put_in_place(file);
  ASSERT_TRUE(placed);
  EXPECT_EQ(testing::file_bytes(report), "new\n");
  ASSERT_TRUE(placed->take_back());
  EXPECT_FALSE(fs::exists(report));

  AtomicFile second = complete_file(dir, "new\n");
  auto again = ExchangedFile::put_in_place(second);
  ASSERT_TRUE(again);
  fs::rename(report, dir.path() / "moved.csv");
  testing::write_bytes(report, "someone else's\n");
  ASSERT_TRUE(again->take_back());
  EXPECT_EQ(testing::file_bytes(report), "someone else's\n");
}

// A folder under the final name is refused, as a rename would refuse it, and
// stays where it is rather than be exchanged to the temporary name.
TEST(ExchangeIntoPlace, AFolderUnderTheNameIsRefusedAndStays) {
  const testing::TempDir dir;
  const fs::path report = dir.path() / "report.csv";
  AtomicFile file = complete_file(dir, "new\n");
  fs::create_directory(report);
  testing::write_bytes(report / "inside.txt", "the user's\n");
  const auto placed = ExchangedFile::put_in_place(file);
  ASSERT_FALSE(placed);
  EXPECT_NE(pipeline_error_display_fmt(placed.error()).find("Is a directory"), std::string::npos)
      << pipeline_error_display_fmt(placed.error());
  EXPECT_EQ(testing::file_bytes(report / "inside.txt"), "the user's\n");
  EXPECT_EQ(testing::file_bytes(dir.path() / file.temporary_name()), "new\n");
}

}  // namespace
}  // namespace corvane

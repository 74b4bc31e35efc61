#include "common/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/program_runner.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::read_whole_file;

fs::path only_entry(const fs::path& dir) {
  std::vector<fs::path> entries(fs::directory_iterator(dir), fs::directory_iterator{});
  return entries.size() == 1 ? entries.front().filename() : fs::path();
}

TEST(AtomicFile, TemporaryNameIsHiddenBesideTheFileAndNoTable) {
  const fs::path temporary = atomic_temporary_path("/some/folder/table.csv");
  EXPECT_EQ(temporary.parent_path(), "/some/folder");
  EXPECT_TRUE(temporary.filename().string().starts_with(".table.csv.tmp-"));
  EXPECT_NE(temporary.extension(), ".csv");
}

TEST(AtomicFile, FinalNameShowsNothingUntilTheCommit) {
  const testing::TempDir dir;
  const fs::path path = dir.path() / "report.md";
  auto file = AtomicFile::create(path);
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->write("first part, "));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(file->write("second part"));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(only_entry(dir.path()), file->temporary_path().filename());

  EXPECT_FALSE(file->commit());
  EXPECT_EQ(read_whole_file(path), "first part, second part");
  EXPECT_EQ(only_entry(dir.path()), "report.md");
  EXPECT_TRUE(file->commit());  // a second commit has nothing to commit
}

TEST(AtomicFile, CommitReplacesAnOldFileWhole) {
  const testing::TempDir dir;
  const fs::path path = dir.write_file("table.csv", std::string(20000, 'o'));
  auto file = AtomicFile::create(path);
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->write("new\n"));
  EXPECT_EQ(read_whole_file(path), std::string(20000, 'o'));
  EXPECT_FALSE(file->commit());
  EXPECT_EQ(read_whole_file(path), "new\n");
}

TEST(AtomicFile, GivenUpFileLeavesTheOldOneAndNoTemporary) {
  const testing::TempDir dir;
  const fs::path path = dir.write_file("table.csv", "old\n");
  {
    auto file = AtomicFile::create(path);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->write("half of a new tab"));
    AtomicFile moved = std::move(*file);  // the moved-from file owns nothing
  }
  EXPECT_EQ(read_whole_file(path), "old\n");
  EXPECT_EQ(only_entry(dir.path()), "table.csv");
}

TEST(AtomicFile, FailuresAreIoErrors) {
  const testing::TempDir dir;
  const auto missing = AtomicFile::create(dir.path() / "missing" / "table.csv");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().os_code, ENOENT);

  // A folder under the final name fails the rename and leaves no temporary.
  fs::create_directory(dir.path() / "table.csv");
  const Status status = write_file_atomically(dir.path() / "table.csv", "x");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().kind(), PipelineError::Kind::Io);
  EXPECT_EQ(only_entry(dir.path()), "table.csv");
  EXPECT_TRUE(fs::is_directory(dir.path() / "table.csv"));
}

TEST(AtomicFile, WriteFileAtomicallyWritesTheWholeText) {
  const testing::TempDir dir;
  ASSERT_TRUE(write_file_atomically(dir.path() / "summary.md", "# Summary\n"));
  EXPECT_EQ(read_whole_file(dir.path() / "summary.md"), "# Summary\n");
  ASSERT_TRUE(write_file_atomically(dir.path() / "summary.md", ""));
  EXPECT_EQ(read_whole_file(dir.path() / "summary.md"), "");
  EXPECT_EQ(only_entry(dir.path()), "summary.md");
}

// Only the hidden temporaries of the files the program writes in a folder go:
// not another name's, not a link, not a folder.
TEST(AtomicFile, StaleTemporariesOfOwnFilesAreRemovedAndNothingElse) {
  const testing::TempDir dir;
  const auto is_own_file = [](std::string_view name) {
    return name == "table.csv" || name == "report.md" || name == "a.tmp-1";
  };
  const std::vector<std::string> stale = {".table.csv.tmp-123", ".report.md.tmp-9",
                                          ".a.tmp-1.tmp-42"};
  const std::vector<std::string> kept = {"table.csv",        ".corvane.lock",      "x.tmp-12",
                                         ".table.tmp-",      ".table.csv.tmp-12a", ".tmp-5",
                                         "notes.tmp-7.csv",  ".notes.txt.tmp-2",   ".data.tmp-12",
                                         ".other.csv.tmp-3", "..table.csv.tmp-4"};
  for (const auto& name : stale) dir.write_file(name, "part");
  for (const auto& name : kept) dir.write_file(name, "keep");
  fs::create_directory(dir.path() / ".report.md.tmp-3");  // only files are removed
  fs::create_symlink("table.csv", dir.path() / ".table.csv.tmp-7");
  remove_stale_temporaries(dir.path(), is_own_file);
  for (const auto& name : stale) EXPECT_FALSE(fs::exists(dir.path() / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir.path() / name)) << name;
  EXPECT_TRUE(fs::is_directory(dir.path() / ".report.md.tmp-3"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / ".table.csv.tmp-7"));
  remove_stale_temporaries(dir.path() / "missing", is_own_file);  // nothing to do, no failure
}

}  // namespace
}  // namespace corvane

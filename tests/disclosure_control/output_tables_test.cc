#include "disclosure_control/output_tables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

TEST(OutputTables, CsvExtensionInAnyCase) {
  const std::vector<std::pair<std::string, bool>> cases = {{"table.csv", true},
                                                           {"TABLE.CSV", true},
                                                           {"a..csv", true},
                                                           {"x.Csv", true},
                                                           {"a.b.csv", true},
                                                           {".csv", false},
                                                           {"table.csv.bak", false},
                                                           {"table.csvx", false},
                                                           {"table", false},
                                                           {"table.cs", false},
                                                           {"csv", false},
                                                           {"table.", false},
                                                           {"table.c\xC3\xA9v", false}};
  for (const auto& [name, table] : cases) EXPECT_EQ(has_csv_extension(name), table) << name;
}

std::vector<std::string> names(const std::vector<fs::path>& paths) {
  std::vector<std::string> found;
  for (const auto& path : paths) found.push_back(path.filename().string());
  return found;
}

TEST(OutputTables, PlainFilesOneLevelSortedBytewise) {
  const testing::TempDir dir;
  for (const char* name : {"alpha.csv", "Zeta.csv", "b.CSV", ".csv", "notes.txt", "sub/inner.csv",
                           "safe_download/copy.csv"}) {
    dir.write_file(name, "a\n1\n");
  }
  fs::create_directory(dir.path() / "folder.csv");
  // Links are skipped whatever they name: the export takes the run's own files only.
  fs::create_symlink(dir.path() / "alpha.csv", dir.path() / "link.csv");
  fs::create_symlink(dir.path() / "missing.csv", dir.path() / "dangling.csv");
  fs::create_symlink("/etc/hostname", dir.path() / "outside.csv");

  auto tables = list_output_tables(dir.path());
  ASSERT_TRUE(tables) << pipeline_error_debug_fmt(tables.error());
  EXPECT_EQ(names(*tables), (std::vector<std::string>{"Zeta.csv", "alpha.csv", "b.CSV"}));
  EXPECT_EQ((*tables)[0], dir.path() / "Zeta.csv");
}

TEST(OutputTables, AFolderThatCannotBeListedIsAnError) {
  const testing::TempDir dir;
  auto missing = list_output_tables(dir.path() / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), PipelineError::Kind::Io);
  auto file = list_output_tables(dir.write_file("plain.csv", "a\n"));
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().kind(), PipelineError::Kind::Io);
}

TEST(OutputTables, FileNameAsText) {
  EXPECT_EQ(file_name_or_unknown("/out/table.csv"), "table.csv");
  EXPECT_EQ(file_name_or_unknown("/out/t\xFFx.csv"), "t\xEF\xBF\xBDx.csv");
  EXPECT_EQ(file_name_or_unknown("/"), "unknown");
  EXPECT_EQ(file_name_or_unknown(""), "unknown");
}

}  // namespace
}  // namespace corvane

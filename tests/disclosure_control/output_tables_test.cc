#include "disclosure_control/output_tables.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/held_folder.h"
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

std::vector<std::string> names(const std::vector<ListedTable>& tables) {
  std::vector<std::string> found;
  for (const auto& table : tables) found.push_back(table.path.filename().string());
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

  auto tables = list_output_tables(dir.folder());
  ASSERT_TRUE(tables) << pipeline_error_debug_fmt(tables.error());
  EXPECT_EQ(names(*tables), (std::vector<std::string>{"Zeta.csv", "alpha.csv", "b.CSV"}));
  EXPECT_EQ((*tables)[0].path, dir.path() / "Zeta.csv");
}

TEST(OutputTables, AFolderThatCannotBeListedIsAnError) {
  const testing::TempDir dir;
  // A descriptor that is no folder cannot be listed.
  const int file_fd = ::open(dir.write_file("plain.csv", "a\n").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(file_fd, 0);
  auto file = list_output_tables(OpenFolder{file_fd, dir.path() / "plain.csv"});
  ::close(file_fd);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().kind(), PipelineError::Kind::Io);
  EXPECT_EQ(file.error().as_io()->path, dir.path() / "plain.csv");
}

// The tables are listed and opened in the folder that is held, even when its
// path has been renamed away and a link to another folder put in its place.
TEST(OutputTables, ListsAndOpensTheHeldFolderWhereverItsPathLeads) {
  const testing::TempDir dir;
  dir.write_file("out/own.csv", "persons\n20\n");
  dir.write_file("elsewhere/foreign.csv", "persons\n1\n");
  dir.write_file("elsewhere/own.csv", "persons\n1\n");
  const testing::HeldFolder out(dir.path() / "out");
  fs::rename(dir.path() / "out", dir.path() / "moved");
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "out");

  auto tables = list_output_tables(out.folder());
  ASSERT_TRUE(tables) << pipeline_error_debug_fmt(tables.error());
  EXPECT_EQ(names(*tables), std::vector<std::string>{"own.csv"});
  EXPECT_EQ((*tables)[0].path, dir.path() / "out" / "own.csv");  // as the user named it
  auto opened = open_listed_table(out.folder(), (*tables)[0], 8192);
  ASSERT_TRUE(opened) << pipeline_error_debug_fmt(opened.error());
  EXPECT_EQ(opened->refusal, "");
  EXPECT_TRUE(opened->reader.has_value());
}

// What lies under a listed name when it is opened: the race of a link or
// another file put in place of a table between the listing and the reading.
TEST(OutputTables, OpensOnlyTheFileThatWasListed) {
  const testing::TempDir dir;
  const fs::path secret = dir.write_file("outside/secret.csv", "persons\n1\n");
  for (const char* name : {"a.csv", "b.csv", "c.csv", "d.csv", "e.csv"}) {
    dir.write_file(std::string("out/") + name, "persons\n20\n");
  }
  const testing::HeldFolder held(dir.path() / "out");
  auto tables = list_output_tables(held.folder());
  ASSERT_TRUE(tables);
  ASSERT_EQ(tables->size(), 5u);

  // a: untouched. b: a link to a file outside, renamed over the table. c: a
  // link to a folder. d: another file under the same name. e: a pipe.
  const fs::path out = dir.path() / "out";
  fs::create_symlink(secret, out / "b.tmp");
  fs::rename(out / "b.tmp", out / "b.csv");
  fs::create_directory_symlink(dir.path() / "outside", out / "c.tmp");
  fs::rename(out / "c.tmp", out / "c.csv");
  dir.write_file("out/d.tmp", "persons\n1\n");
  fs::rename(out / "d.tmp", out / "d.csv");
  fs::remove(out / "e.csv");
  ASSERT_EQ(::mkfifo((out / "e.csv").c_str(), 0600), 0);

  const std::vector<std::string> refusals = {
      "", "replaced by a symbolic link after the folder was listed",
      "replaced by a symbolic link after the folder was listed",
      "replaced by another file after the folder was listed",
      "replaced by something other than a regular file after the folder was listed"};
  for (std::size_t i = 0; i < tables->size(); ++i) {
    SCOPED_TRACE((*tables)[i].path.string());
    auto opened = open_listed_table(held.folder(), (*tables)[i], 8192);
    ASSERT_TRUE(opened) << pipeline_error_debug_fmt(opened.error());
    EXPECT_EQ(opened->refusal, refusals[i]);
    EXPECT_EQ(opened->reader.has_value(), refusals[i].empty());
  }
  // A table gone since the listing cannot be read: the stage fails.
  fs::remove(out / "a.csv");
  auto gone = open_listed_table(held.folder(), (*tables)[0], 8192);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().kind(), PipelineError::Kind::Csv);
}

// Names as the report shows them: text as it is, and no two names alike.
TEST(OutputTables, FileNameAsTheReportShowsIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/out/table.csv", "table.csv"},
      {"/out/t\u00e4bel \u2013 1.csv", "t\u00e4bel \u2013 1.csv"},
      {"/out/t\xFF.csv", "t\\xff.csv"},
      {"/out/t\xFE.csv", "t\\xfe.csv"},
      // The text of an escape in a real name is told apart by its backslash.
      {"/out/t\\xff.csv", "t\\\\xff.csv"},
      {"/out/\xC3(\xE2\x82.csv", "\\xc3(\\xe2\\x82.csv"},
      {"/", "unknown"},
      {"", "unknown"},
  };
  for (const auto& [path, shown] : cases) {
    EXPECT_EQ(shown_file_name(path), shown) << path;
  }
}

}  // namespace
}  // namespace corvane

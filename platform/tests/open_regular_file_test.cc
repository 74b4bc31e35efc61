/*
 * Exercises open_regular_file and broken_link on real files in a temporary folder. Links that end
 * nowhere, loop, or pass through a file as if it were a folder must be refused as BrokenLink,
 * carrying the first link's own target and the system error, while a working link, an absent file
 * and a link to a FIFO keep their ordinary outcome. Links to folders, direct, chained or absolute,
 * must come back as LinkToFolder with EISDIR, a plain folder as Folder. Each test gets a fresh
 * folder from SetUp and loses it in TearDown, and describe_refusal's text is checked in each case.
 */
#include "platform/file/open_regular_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

class OpenRegularFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps separate test processes from sharing one folder.
    dir_ = fs::temp_directory_path() / ("open_regular_file_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // file.csv is the regular file links can reach, and the non-folder a path can wrongly pass
    // through.
    std::ofstream(dir_ / "file.csv") << "a\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

// A link that leads nowhere names a file the program cannot reach. It is
// refused as such, saying where it leads and why, rather than as an absent file.
TEST_F(OpenRegularFileTest, ALinkThatLeadsNowhereIsRefusedByWhatItIs) {
  struct Case {
    std::string name;
    // Links are made in this order; the first is always in.csv, the path opened, and its own
    // target is the one the error must report.
    std::vector<std::pair<std::string, std::string>> links;  // link -> target, the first opened
    int os_error;
    std::string description;
  };
  const std::vector<Case> cases = {
      {"missing target",
       {{"in.csv", "gone.csv"}},
       ENOENT,
       "symbolic link to \"gone.csv\" whose target does not exist"},
      {"a chain to a missing target",
       {{"in.csv", "hop.csv"}, {"hop.csv", "gone.csv"}},
       ENOENT,
       "symbolic link to \"hop.csv\" whose target does not exist"},
      {"target in a missing folder",
       {{"in.csv", "no/such/folder.csv"}},
       ENOENT,
       "symbolic link to \"no/such/folder.csv\" whose target does not exist"},
      {"a loop of two",
       {{"in.csv", "back.csv"}, {"back.csv", "in.csv"}},
       ELOOP,
       "symbolic link to \"back.csv\" that leads round a loop of links"},
      {"a link to itself",
       {{"in.csv", "in.csv"}},
       ELOOP,
       "symbolic link to \"in.csv\" that leads round a loop of links"},
      {"through a file as a folder",
       {{"in.csv", "file.csv/x"}},
       ENOTDIR,
       "symbolic link to \"file.csv/x\" that cannot be followed: Not a directory"},
      {"a line break in the target",
       {{"in.csv", "gone\n.csv"}},
       ENOENT,
       "symbolic link to \"gone\\n.csv\" whose target does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // fs::create_symlink throws if the name exists, so each case's links are removed at the end of
    // the loop before the next case makes in.csv again.
    for (const auto& [link, target] : c.links) fs::create_symlink(target, dir_ / link);
    const auto opened = open_regular_file(dir_ / "in.csv");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, OpenFileError::Kind::BrokenLink);
    EXPECT_EQ(opened.error().os_error, c.os_error);
    // Only the first hop is reported: for a chain this is hop.csv, not the missing file at its
    // end.
    EXPECT_EQ(opened.error().link_target, c.links.front().second);
    // A line break in the target appears escaped as \n in the description, as the case list shows.
    EXPECT_EQ(describe_refusal(opened.error()), c.description);
    // The same answer for a path that is not opened, such as a folder's.
    const auto broken = broken_link(dir_ / "in.csv");
    ASSERT_TRUE(broken);
    EXPECT_EQ(describe_refusal(*broken), c.description);
    for (const auto& link : c.links) fs::remove(dir_ / link.first);
  }
}

TEST_F(OpenRegularFileTest, WhatIsNoBrokenLinkStaysAsItWas) {
  fs::create_symlink("file.csv", dir_ / "link.csv");
  const auto linked = open_regular_file(dir_ / "link.csv");
  ASSERT_TRUE(linked);
  ::close(linked->fd);
  for (const char* path : {"link.csv", "file.csv", "absent.csv"}) {
    // broken_link gives nothing for a working link, a regular file or a path that does not exist
    // at all.
    EXPECT_FALSE(broken_link(dir_ / path)) << path;
  }

  const auto absent = open_regular_file(dir_ / "absent.csv");
  ASSERT_FALSE(absent);
  // A plain absent file is the system's error, not a broken link.
  EXPECT_EQ(absent.error().kind, OpenFileError::Kind::System);
  EXPECT_EQ(absent.error().os_error, ENOENT);

  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_symlink("fifo", dir_ / "fifo-link.csv");
  const auto fifo = open_regular_file(dir_ / "fifo-link.csv");
  ASSERT_FALSE(fifo);
  // The link itself works, so the refusal is about what it reaches, a FIFO, not about the link.
  EXPECT_EQ(fifo.error().kind, OpenFileError::Kind::NotRegular);
}

// A folder in a file's place is the system's error; a link to one says that it
// is a link and where it leads, as the folder alone would not.
TEST_F(OpenRegularFileTest, ALinkToAFolderSaysWhereItLeads) {
  struct Case {
    std::string name;
    std::string opened;  // the path opened, below the test folder
    OpenFileError::Kind kind;
    std::string link_target;
    std::string description;
  };
  fs::create_directory(dir_ / "folder.csv");
  fs::create_symlink("folder.csv", dir_ / "link.csv");
  fs::create_symlink("link.csv", dir_ / "chain.csv");
  // The target is dir_ as an absolute path, so link_target and the description carry the full
  // folder path.
  fs::create_symlink(dir_, dir_ / "absolute.csv");
  const std::vector<Case> cases = {
      {"a plain folder", "folder.csv", OpenFileError::Kind::Folder, "", ""},
      {"a link to a folder", "link.csv", OpenFileError::Kind::LinkToFolder, "folder.csv",
       "symbolic link to \"folder.csv\" whose target is a folder"},
      {"a chain of links to a folder", "chain.csv", OpenFileError::Kind::LinkToFolder, "link.csv",
       "symbolic link to \"link.csv\" whose target is a folder"},
      {"an absolute link", "absolute.csv", OpenFileError::Kind::LinkToFolder, dir_.string(),
       "symbolic link to \"" + dir_.string() + "\" whose target is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto opened = open_regular_file(dir_ / c.opened);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, c.kind);
    // Every case, plain folder or link, carries the same system error; only kind, link_target and
    // the description tell them apart.
    EXPECT_EQ(opened.error().os_error, EISDIR);
    EXPECT_EQ(opened.error().link_target, c.link_target);
    EXPECT_EQ(describe_refusal(opened.error()), c.description);
  }
}

}  // namespace
}  // namespace platform

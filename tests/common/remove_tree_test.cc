#include "common/remove_tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "support/file_bytes.h"
#include "support/held_folder.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Links below the tree, to a folder and to a file outside it, are removed;
// what they lead to stays.
TEST(RemoveTree, LinksAreRemovedNeverFollowed) {
  const testing::TempDir dir;
  const fs::path outside = dir.path() / "outside";
  fs::create_directories(outside / "folder");
  testing::write_bytes(outside / "folder/kept.txt", "kept\n");
  testing::write_bytes(outside / "file.txt", "kept\n");
  const fs::path tree = dir.path() / "tree";
  fs::create_directories(tree / "inner");
  testing::write_bytes(tree / "inner/own.txt", "own\n");
  fs::create_directory_symlink(outside / "folder", tree / "inner/to-folder");
  fs::create_symlink(outside / "file.txt", tree / "to-file");

  const testing::HeldFolder parent(dir.path());
  EXPECT_EQ(remove_tree_at(parent.folder().fd, "tree"), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(testing::file_bytes(outside / "folder/kept.txt"), "kept\n");
  EXPECT_EQ(testing::file_bytes(outside / "file.txt"), "kept\n");

  // A link in the place of the tree itself is removed too, not what it names.
  fs::create_directory_symlink(outside / "folder", tree);
  EXPECT_EQ(remove_tree_at(parent.folder().fd, "tree"), 0);
  EXPECT_EQ(testing::file_bytes(outside / "folder/kept.txt"), "kept\n");
}

constexpr int kCannotMount = 77;

// A file system mounted below the tree is not entered: the files on it stay
// and the removal says EXDEV; the rest goes, the folder's own contents too.
TEST(RemoveTree, AnotherFileSystemBelowIsNotEntered) {
  const testing::TempDir dir;
  const fs::path tree = dir.path() / "tree";
  fs::create_directories(tree / "mounted");
  testing::write_bytes(tree / "own.txt", "own\n");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("corvane-test", (tree / "mounted").c_str(), "tmpfs", 0, "size=1m") != 0) {
      ::_exit(kCannotMount);
    }
    testing::write_bytes(tree / "mounted/on-it.txt", "on the mount\n");
    const testing::HeldFolder parent(dir.path());
    const testing::HeldFolder own(tree);
    const bool contents_kept =
        remove_folder_contents(own.folder().fd) == EXDEV && fs::exists(tree / "mounted/on-it.txt");
    testing::write_bytes(tree / "own.txt", "own\n");
    const bool tree_kept = remove_tree_at(parent.folder().fd, "tree") == EXDEV &&
                           fs::exists(tree / "mounted/on-it.txt");
    const bool own_gone = !fs::exists(tree / "own.txt");
    ::_exit(contents_kept && tree_kept && own_gone ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannotMount) GTEST_SKIP() << "no tmpfs can be mounted here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace corvane

#include "disclosure_control/export_folders.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/disclosure_settings.h"
#include "config/folder_settings.h"
#include "support/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Changes the working folder for one test, so relative names resolve below it.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~InFolder() { fs::current_path(previous_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path previous_;
};

struct FolderCase {
  std::string output;
  std::string safe;
  bool allowed;
};

TEST(ExportFolders, SafeFolderOutsideTheOutputFoldersPath) {
  const testing::TempDir dir;
  fs::create_directories(dir.path() / "work/out");
  fs::create_directories(dir.path() / "elsewhere");
  fs::create_directory_symlink(dir.path() / "work/out", dir.path() / "out_link");
  fs::create_directory_symlink(dir.path() / "work", dir.path() / "work_link");
  const InFolder in(dir.path());
  const std::string root = dir.path().string();

  const std::vector<FolderCase> cases = {
      {"work/out", "work/out", false},
      {"work/out", "work/out/", false},
      {"work/out/", "work/out", false},
      {"work/out", "./work/out/.", false},
      {"work/out", "work/../work/out", false},
      {"work/out", root + "/work/out", false},
      {"work/out", "work", false},
      {"work/out", "work/", false},
      {"work/out", ".", false},
      {"work/out", "/", false},
      {"work/out", "out_link", false},  // a link to the output folder
      {"out_link", "work", false},      // the output folder reached through a link
      {"work/out", "work_link/out", false},
      {"work/out", "work/out/safe_download", true},  // the default: below the output folder
      {"work/out", "work/out/new/deeper", true},
      {"work/out", "work/outside", true},
      {"work/out", "work/ou", true},
      {"work/out", "elsewhere", true},
      {"work/out", "missing/safe", true},
      {"work/out", "work/missing/../out", false},  // "..": resolved lexically past a missing part
      // Folders not created yet: placed by their nearest existing ancestor.
      {"work/new/out", "work/new", false},
      {"work/new/out", "work/new/out", false},
      {"work/new/out/", "work_link/new", false},
      {"work/new/out", "work/ne", true},
      {"work/new/out", "work/new/out/safe", true},
      {"work/new/out", "work/other", true},
      {"new/a/b", "new", false},
      {"new/a/b", "new/a/b/c", true},
      {"out_link/deeper/out", "work/out", false},
      {"out_link/deeper/out", "work/out/deeper", false},
      {"out_link/deeper/out", "work/out/deeper/other", true},
  };
  for (const auto& c : cases) {
    const Status status = check_export_folders(c.output, c.safe);
    EXPECT_EQ(status.has_value(), c.allowed) << c.output << " / " << c.safe;
    if (!status) {
      EXPECT_EQ(status.error().kind(), PipelineError::Kind::InvalidArgument)
          << c.output << " / " << c.safe;
    }
  }
}

// Runs `body` in a child process of its own mount namespace, where it may bind
// folders without touching the rest of the machine. The child's exit status:
// 0 passed, 1 failed, 77 when it cannot mount here.
int in_private_mounts(const std::function<bool()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      ::_exit(77);
    }
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

TEST(ExportFolders, BindMountOfTheOutputFoldersParentIsRefused) {
  const testing::TempDir dir;
  fs::create_directories(dir.path() / "runs/out");
  fs::create_directories(dir.path() / "mnt/view");
  fs::create_directories(dir.path() / "mnt/elsewhere");
  fs::create_directories(dir.path() / "other");
  const int status = in_private_mounts([&] {
    const auto bind = [](const fs::path& from, const fs::path& to) {
      return ::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0;
    };
    if (!bind(dir.path() / "runs", dir.path() / "mnt/view")) ::_exit(77);
    if (!bind(dir.path() / "other", dir.path() / "mnt/elsewhere")) ::_exit(77);
    const fs::path out = dir.path() / "runs/out";
    // The parent, the folder itself through the mount, and a missing output
    // folder below the mounted parent: all the same folders by device and inode.
    return !check_export_folders(out, dir.path() / "mnt/view") &&
           !check_export_folders(out, dir.path() / "mnt/view/out") &&
           !check_export_folders(dir.path() / "runs/new/out", dir.path() / "mnt/view") &&
           !check_export_folders(dir.path() / "mnt/view/out", dir.path() / "runs") &&
           check_export_folders(out, dir.path() / "mnt/elsewhere").has_value() &&
           check_export_folders(out, dir.path() / "mnt/view/out/safe").has_value();
  });
  if (status == 77) GTEST_SKIP() << "cannot make a private mount namespace and bind mounts here";
  EXPECT_EQ(status, 0);
}

// The export is built beside the safe-export folder and exchanged with it, which
// cannot cross a mount: a mount point is refused, a folder below it is not.
TEST(ExportFolders, MountPointCannotBeReplacedWhole) {
  const testing::TempDir dir;
  fs::create_directories(dir.path() / "data/safe");
  fs::create_directories(dir.path() / "mnt/point");
  const int status = in_private_mounts([&] {
    if (::mount((dir.path() / "data").c_str(), (dir.path() / "mnt/point").c_str(), nullptr, MS_BIND,
                nullptr) != 0) {
      ::_exit(77);
    }
    const auto refused = check_export_replaceable(dir.path() / "mnt/point");
    return !refused && refused.error().kind() == PipelineError::Kind::InvalidArgument &&
           pipeline_error_display_fmt(refused.error()).find("is a mount point") !=
               std::string::npos &&
           check_export_replaceable(dir.path() / "mnt/point/safe").has_value();
  });
  if (status == 77) GTEST_SKIP() << "cannot make a private mount namespace and bind mounts here";
  EXPECT_EQ(status, 0);
}

TEST(ExportFolders, FolderInAFolderThatCannotBeWrittenIsRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  const testing::TempDir dir;
  fs::create_directories(dir.path() / "ro/safe");
  fs::permissions(dir.path() / "ro", fs::perms(0555));
  const auto refused = check_export_replaceable(dir.path() / "ro/safe");
  fs::permissions(dir.path() / "ro", fs::perms(0755));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), PipelineError::Kind::InvalidArgument);
  EXPECT_TRUE(check_export_replaceable(dir.path() / "ro/safe"));
}

TEST(ExportFolders, SafeFolderLockedInPlaceLeavesNothingInIt) {
  const testing::TempDir dir;
  FolderSettings folders =
      FolderSettings::for_input(dir.path(), dir.path() / "out", dir.path() / "new/safe");
  DisclosureSettings disclosure;
  auto lock = lock_safe_export_dir(folders, disclosure);
  ASSERT_TRUE(lock) << pipeline_error_debug_fmt(lock.error());
  ASSERT_TRUE(lock->has_value());
  EXPECT_TRUE(fs::is_empty(folders.safe_export_dir));
  EXPECT_FALSE(fs::exists(folders.output_dir));  // the first stage creates it

  // A second run finds it in use, however it names the folder.
  folders.safe_export_dir = dir.path() / "new/./safe/";
  auto second = lock_safe_export_dir(folders, disclosure);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().as_io()->kind, "ResourceBusy");
  EXPECT_NE(pipeline_error_display_fmt(second.error())
                .find("safe-export folder " + folders.safe_export_dir.string() +
                      " is in use by another run"),
            std::string::npos);
  lock->reset();
  EXPECT_TRUE(lock_safe_export_dir(folders, disclosure));

  // Switched off: nothing checked, created or locked.
  disclosure.apply = false;
  folders.safe_export_dir = dir.path() / "never";
  auto off = lock_safe_export_dir(folders, disclosure);
  ASSERT_TRUE(off);
  EXPECT_FALSE(off->has_value());
  EXPECT_FALSE(fs::exists(folders.safe_export_dir));
}

TEST(ExportFolders, RefusedBeforeAnythingIsCreated) {
  const testing::TempDir dir;
  const FolderSettings folders =
      FolderSettings::for_input(dir.path(), dir.path() / "new/out", dir.path() / "new");
  const DisclosureSettings disclosure;
  auto lock = lock_safe_export_dir(folders, disclosure);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind(), PipelineError::Kind::InvalidArgument);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace corvane

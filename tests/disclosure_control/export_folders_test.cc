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

}  // namespace
}  // namespace corvane

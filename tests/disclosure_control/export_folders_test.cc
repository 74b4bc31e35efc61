#include "disclosure_control/export_folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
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

}  // namespace
}  // namespace corvane

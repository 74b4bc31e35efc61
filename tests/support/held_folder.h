#pragma once
// A folder held open for a test, as a run holds its output folder: an
// OpenFolder over it for the writers, closed at the end of the test. A
// RemovedFolder is made, held and removed: nothing can be made in it.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "common/open_folder.h"

namespace corvane::testing {

class HeldFolder {
 public:
  explicit HeldFolder(const std::filesystem::path& path)
      : folder_{::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), path} {
    if (folder_.fd < 0) throw std::runtime_error("cannot open folder " + path.string());
  }
  ~HeldFolder() { ::close(folder_.fd); }
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  const OpenFolder& folder() const { return folder_; }

 private:
  OpenFolder folder_;
};

class RemovedFolder : public HeldFolder {
 public:
  explicit RemovedFolder(const std::filesystem::path& path) : HeldFolder(made(path)) {
    std::filesystem::remove(path);
  }

 private:
  static const std::filesystem::path& made(const std::filesystem::path& path) {
    std::filesystem::create_directory(path);
    return path;
  }
};

}  // namespace corvane::testing

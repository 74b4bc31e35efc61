#pragma once
// FolderLock: one run at a time in a folder the program writes into.
//
// The lock is an advisory lock (flock) on the file ".corvane.lock" in the folder,
// which is created when missing and left in place afterwards. The lock belongs to
// the open file, so it lasts while the FolderLock lives and the operating system
// releases it when the process ends, however it ends. A second run that finds the
// lock held fails at once instead of mixing its tables with the first run's.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/pipeline_error.h"

namespace corvane {

inline constexpr std::string_view kFolderLockFileName = ".corvane.lock";

class FolderLock {
 public:
  // Locks `dir`, which must exist; `role` names the folder in the error, e.g.
  // "output folder". Failures: Io "ResourceBusy" naming the folder when another
  // process holds the lock; Io with the system's error when the lock file cannot
  // be opened or locked. A folder where the lock file can be neither created nor
  // opened for lack of permission is not locked: nothing can be written there.
  [[nodiscard]] static Result<FolderLock> acquire(const std::filesystem::path& dir,
                                                  std::string_view role);

  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&&) = delete;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();  // releases the lock

  bool held() const { return fd_ >= 0; }

 private:
  explicit FolderLock(int fd) : fd_(fd) {}

  int fd_;  // -1 when not held
};

}  // namespace corvane

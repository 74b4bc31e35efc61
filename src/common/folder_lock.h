#pragma once
// FolderLock: one run at a time in a folder the program writes into.
//
// The lock is an advisory lock (flock) on the file ".corvane.lock" in the folder,
// which is created when missing and left in place afterwards. The lock belongs to
// the open file, so it lasts while the FolderLock lives and the operating system
// releases it when the process ends, however it ends. A second run that finds the
// lock held fails at once instead of mixing its tables with the first run's.
//
// A folder that must hold nothing but what the run puts there (the safe-export
// folder, whose every file leaves the server) is locked without a lock file:
// acquire_in_place() takes the same kind of lock on the folder itself, opened
// read-only, so nothing is created in it.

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
  // Locks `dir` itself, which must exist, leaving nothing in it. Failures: Io
  // "ResourceBusy" naming the folder when another process holds the lock; Io
  // with the system's error when the folder cannot be opened or locked.
  [[nodiscard]] static Result<FolderLock> acquire_in_place(const std::filesystem::path& dir,
                                                           std::string_view role);
  // Whether another process holds the lock file of `dir` (acquire()). Creates
  // nothing; a folder without a lock file is not in use.
  static bool is_held_elsewhere(const std::filesystem::path& dir);

  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&&) = delete;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();  // releases the lock

  bool held() const { return fd_ >= 0; }
  // The open lock file, or the folder itself for acquire_in_place(); -1 when not held.
  int fd() const { return fd_; }

 private:
  explicit FolderLock(int fd) : fd_(fd) {}

  int fd_;  // -1 when not held
};

}  // namespace corvane

#pragma once
// FolderLock: one run at a time in a folder the program writes into.
//
// Every folder a run writes into, the output folder and the safe-export folder
// alike, is locked by one rule: an advisory lock (flock) on the folder itself,
// opened read-only. A folder one run uses, in either role, is thereby refused
// to every other run in either role, and nothing is created in the folder (the
// safe-export folder must hold nothing but what leaves the server). The lock
// belongs to the open folder, so it lasts while the FolderLock lives and the
// operating system releases it when the process ends, however it ends.
//
// The disclosure stage replaces the safe-export folder whole by exchanging it
// with a folder built beside it, which it locks first. A run that opened the
// old folder just before the exchange would lock a folder no longer at the
// path, so a lock counts only once the path is seen to name the locked folder.

#include <sys/stat.h>

#include <filesystem>
#include <string_view>

#include "common/pipeline_error.h"

namespace corvane {

class FolderLock {
 public:
  // Locks `dir`, which must exist; `role` names the folder in the error, e.g.
  // "output folder". Failures: Io "ResourceBusy" naming the folder when another
  // process holds it; Io with the system's error when the folder cannot be
  // opened or locked.
  [[nodiscard]] static Result<FolderLock> acquire(const std::filesystem::path& dir,
                                                  std::string_view role);

  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();  // releases the lock

  // The locked folder, open read-only.
  int fd() const { return fd_; }
  // Whether `path` names the locked folder. Io when either cannot be examined.
  [[nodiscard]] Result<bool> is_at(const std::filesystem::path& path) const;

 private:
  explicit FolderLock(int fd) : fd_(fd) {}

  int fd_;  // -1 once moved from
};

// Whether two stat results are of one file.
inline bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace corvane

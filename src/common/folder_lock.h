#pragma once
// FolderLock: one run at a time in a folder the program writes into.
//
// Every folder a run writes into, the output folder and the safe-export folder
// alike, is locked by one rule: an advisory lock (flock) on the folder itself,
// opened read-only. A folder one run uses, in either role, is thereby refused
// to every other run in either role, and nothing is created in the folder for
// the lock. The lock belongs to the open folder, so it lasts while the
// FolderLock lives and the operating system releases it when the process ends,
// however it ends.
//
// A lock counts only while the path still names the locked folder: a run that
// opened a folder just before another run removed it (a run removes only an
// empty folder it made itself, and only while it holds that folder's lock)
// holds the lock of a folder that is no longer there.

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "common/pipeline_error.h"

namespace corvane {

// What one try to lock a folder found.
enum class LockRefusal {
  kBusy,  // another open file holds the lock: another run uses the folder
  kGone,  // the path names no folder, or another one than was opened
};

struct LockTry;

class FolderLock {
 public:
  // Locks `dir`, which must exist; `role` names the folder in the error, e.g.
  // "output folder". Failures: Io "ResourceBusy" naming the folder when another
  // process holds it; Io with the system's error when the folder cannot be
  // opened or locked, or is not at the path any more.
  [[nodiscard]] static Result<FolderLock> acquire(const std::filesystem::path& dir,
                                                  std::string_view role);

  // One try: the lock, or why there is none. Io only for other failures (the
  // folder cannot be opened for another reason than its absence, or examined).
  [[nodiscard]] static Result<LockTry> try_acquire(const std::filesystem::path& dir);

  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();  // releases the lock

  // The locked folder, open read-only.
  int fd() const { return fd_; }
  // Whether `path` names the locked folder: false when it names another one or
  // nothing. Io when the locked folder or the path cannot be examined.
  [[nodiscard]] Result<bool> is_at(const std::filesystem::path& path) const;

 private:
  explicit FolderLock(int fd) : fd_(fd) {}

  int fd_;  // -1 once moved from
};

// What one try to lock a folder found: the lock, or why there is none.
struct LockTry {
  std::optional<FolderLock> lock;
  LockRefusal refusal = LockRefusal::kBusy;  // when there is no lock
};

// The error of a folder that another run holds.
PipelineError folder_in_use_error(std::string_view role, const std::filesystem::path& dir);

// Whether two stat results are of one file.
inline bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace corvane

#include "common/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <utility>

#include "common/path_text.h"

namespace corvane {
namespace {

bool lacks_permission(int code) { return code == EACCES || code == EPERM || code == EROFS; }

// Takes the lock on `fd` (open on `path`) without waiting; false when another
// open file holds it.
Result<bool> try_lock(int fd, const std::filesystem::path& path) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    return fail(PipelineError::io(IoError::from_errno(errno, path)));
  }
  return true;
}

PipelineError busy_error(std::string_view role, const std::filesystem::path& dir,
                         std::string_view detail) {
  return PipelineError::io(IoError::other(
      "ResourceBusy",
      fmt::format("the {} {} is in use by another run{}", role, path_text(dir), detail)));
}

}  // namespace

Result<FolderLock> FolderLock::acquire(const std::filesystem::path& dir, std::string_view role) {
  const std::filesystem::path lock_path = dir / kFolderLockFileName;
  int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0 && lacks_permission(errno)) {
    // flock needs no write access: an existing lock file still serves.
    fd = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FolderLock(-1);
  }
  if (fd < 0) return fail(PipelineError::io(IoError::from_errno(errno, lock_path)));
  FolderLock lock(fd);
  CORVANE_ASSIGN_OR_RETURN(const bool locked, try_lock(fd, lock_path));
  if (!locked) {
    return fail(
        busy_error(role, dir, fmt::format(" (lock file {} is held)", path_text(lock_path))));
  }
  return lock;
}

Result<FolderLock> FolderLock::acquire_in_place(const std::filesystem::path& dir,
                                                std::string_view role) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(PipelineError::io(IoError::from_errno(errno, dir)));
  FolderLock lock(fd);
  CORVANE_ASSIGN_OR_RETURN(const bool locked, try_lock(fd, dir));
  if (!locked) return fail(busy_error(role, dir, ""));
  return lock;
}

bool FolderLock::is_held_elsewhere(const std::filesystem::path& dir) {
  const std::filesystem::path lock_path = dir / kFolderLockFileName;
  const int fd = ::open(lock_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const FolderLock probe(fd);  // released again when the probe closes
  const auto locked = try_lock(fd, lock_path);
  return locked && !*locked;
}

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace corvane

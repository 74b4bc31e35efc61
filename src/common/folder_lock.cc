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
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      return fail(PipelineError::io(IoError::other(
          "ResourceBusy", fmt::format("the {} {} is in use by another run (lock file {} is held)",
                                      role, path_text(dir), path_text(lock_path)))));
    }
    return fail(PipelineError::io(IoError::from_errno(errno, lock_path)));
  }
  return lock;
}

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace corvane

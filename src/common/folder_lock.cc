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

// A run that commits its export exchanges the folder at most once; a few tries
// outlast any such exchange.
constexpr int kLockTries = 4;

PipelineError busy_error(std::string_view role, const std::filesystem::path& dir) {
  return PipelineError::io(IoError::other(
      "ResourceBusy", fmt::format("the {} {} is in use by another run", role, path_text(dir))));
}

// Takes the lock on `fd` without waiting; false when another open file holds it.
Result<bool> try_lock(int fd, const std::filesystem::path& path) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    return fail(PipelineError::io(IoError::from_errno(errno, path)));
  }
  return true;
}

}  // namespace

Result<FolderLock> FolderLock::acquire(const std::filesystem::path& dir, std::string_view role) {
  for (int attempt = 0; attempt < kLockTries; ++attempt) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(PipelineError::io(IoError::from_errno(errno, dir)));
    FolderLock lock(fd);
    CORVANE_ASSIGN_OR_RETURN(const bool locked, try_lock(fd, dir));
    if (!locked) return fail(busy_error(role, dir));
    CORVANE_ASSIGN_OR_RETURN(const bool still_there, lock.is_at(dir));
    if (still_there) return lock;
    // Replaced while it was being locked: take the folder that is there now.
  }
  return fail(busy_error(role, dir));
}

Result<bool> FolderLock::is_at(const std::filesystem::path& path) const {
  struct stat locked {};
  struct stat named {};
  if (::fstat(fd_, &locked) != 0 || ::stat(path.c_str(), &named) != 0) {
    return fail(PipelineError::io(IoError::from_errno(errno, path)));
  }
  return same_file(locked, named);
}

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace corvane

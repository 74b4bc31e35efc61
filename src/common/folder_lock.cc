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

// A folder is removed only by a run that made it and was then refused; each
// such run removes it once, so a few tries outlast any of them.
constexpr int kLockTries = 8;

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

PipelineError folder_in_use_error(std::string_view role, const std::filesystem::path& dir) {
  return PipelineError::io(IoError::other(
      "ResourceBusy", fmt::format("the {} {} is in use by another run", role, path_text(dir))));
}

Result<LockTry> FolderLock::try_acquire(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return LockTry{std::nullopt, LockRefusal::kGone};
    return fail(PipelineError::io(IoError::from_errno(errno, dir)));
  }
  FolderLock lock(fd);
  CORVANE_ASSIGN_OR_RETURN(const bool locked, try_lock(fd, dir));
  if (!locked) return LockTry{std::nullopt, LockRefusal::kBusy};
  CORVANE_ASSIGN_OR_RETURN(const bool still_there, lock.is_at(dir));
  if (!still_there) return LockTry{std::nullopt, LockRefusal::kGone};
  return LockTry{std::move(lock), LockRefusal::kBusy};
}

Result<FolderLock> FolderLock::acquire(const std::filesystem::path& dir, std::string_view role) {
  for (int attempt = 0; attempt < kLockTries; ++attempt) {
    CORVANE_ASSIGN_OR_RETURN(LockTry tried, try_acquire(dir));
    if (tried.lock) return std::move(*tried.lock);
    if (tried.refusal == LockRefusal::kBusy) return fail(folder_in_use_error(role, dir));
    // Removed or replaced while it was being locked: take the folder there now.
  }
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) {
    return fail(PipelineError::io(IoError::from_errno(errno, dir)));
  }
  return fail(folder_in_use_error(role, dir));
}

Result<bool> FolderLock::is_at(const std::filesystem::path& path) const {
  struct stat locked {};
  struct stat named {};
  if (::fstat(fd_, &locked) != 0) return fail(PipelineError::io(IoError::from_errno(errno, path)));
  if (::stat(path.c_str(), &named) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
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

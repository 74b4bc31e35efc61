#include "platform/arrow_ipc/positioned_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <utility>

namespace platform {

ArrowResult<PositionedFile> PositionedFile::open(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; regular files ignore it.
  PositionedFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK), 0);
  if (file.fd_ < 0) return std::unexpected(ArrowError::io(errno, "open failed"));
  struct stat status {};
  if (::fstat(file.fd_, &status) != 0) return std::unexpected(ArrowError::io(errno, "stat failed"));
  if (S_ISDIR(status.st_mode)) return std::unexpected(ArrowError::io(EISDIR, "is a folder"));
  if (!S_ISREG(status.st_mode)) return std::unexpected(ArrowError::format("not a regular file"));
  file.size_ = static_cast<std::uint64_t>(status.st_size);
  // Batches are read front to back: let the kernel read ahead generously.
  ::posix_fadvise(file.fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  return file;
}

PositionedFile::PositionedFile(PositionedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

PositionedFile& PositionedFile::operator=(PositionedFile&& other) noexcept {
  if (this != &other) {
    PositionedFile old(std::move(*this));
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

PositionedFile::~PositionedFile() {
  if (fd_ >= 0) ::close(fd_);
}

ArrowResult<void> PositionedFile::read_at(std::uint64_t offset, std::size_t length,
                                          std::byte* out) const {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t got = ::pread(fd_, out + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ArrowError::io(errno, "read failed"));
    }
    if (got == 0) {
      return std::unexpected(ArrowError::format(
          fmt::format("the file now ends at byte {}, short of the {} bytes it had when it was "
                      "opened: it was truncated while being read",
                      offset + done, size_)));
    }
    done += static_cast<std::size_t>(got);
  }
  return {};
}

}  // namespace platform

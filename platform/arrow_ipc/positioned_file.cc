/*
 * Opens a regular file once, records its size, and serves reads at explicit offsets through pread,
 * so reads share no file position and read_at can be const. open turns each refusal from
 * open_regular_file into an ArrowError, and moves hand the descriptor over and leave -1 behind,
 * which is_open and the destructor both test.
 */
#include "platform/arrow_ipc/positioned_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <utility>

#include "platform/file/open_regular_file.h"

namespace platform {

namespace {

// A folder is an io error and a link to a folder is a refusal, both with EISDIR. Other non-regular
// targets and broken links are format errors, and only System failures fall through to carry the
// OS errno.
ArrowError open_error(const OpenFileError& error) {
  switch (error.kind) {
    case OpenFileError::Kind::Folder:
      return ArrowError::io(EISDIR, "is a folder");
    case OpenFileError::Kind::LinkToFolder:
      return ArrowError::refused(EISDIR, describe_refusal(error));
    case OpenFileError::Kind::NotRegular:
    case OpenFileError::Kind::BrokenLink:
      return ArrowError::format(describe_refusal(error));
    case OpenFileError::Kind::System:
      break;
  }
  // at_open tells whether open itself or the stat after it failed, so the message names that step.
  return ArrowError::io(error.os_error, error.at_open ? "open failed" : "stat failed");
}

}  // namespace

ArrowResult<PositionedFile> PositionedFile::open(const std::filesystem::path& path) {
  auto opened = open_regular_file(path);
  if (!opened) return std::unexpected(open_error(opened.error()));
  // The size is taken once here; read_at only quotes it when the file turns out shorter.
  PositionedFile file(opened->fd, static_cast<std::uint64_t>(opened->info.st_size));
  // Batches are read front to back: let the kernel read ahead generously.
  ::posix_fadvise(file.fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  return file;
}

PositionedFile::PositionedFile(PositionedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

PositionedFile& PositionedFile::operator=(PositionedFile&& other) noexcept {
  if (this != &other) {
    // The old descriptor moves into a local, which closes it when the block ends, after this
    // object has taken other's.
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
    // pread may return fewer bytes than asked, so each pass asks again from offset + done until
    // length bytes have arrived; EINTR repeats the same request.
    const ssize_t got = ::pread(fd_, out + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ArrowError::io(errno, "read failed"));
    }
    // Zero bytes before length is reached means the file now ends early. Looping again would spin
    // forever, so this is reported as a format error.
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

#pragma once
// A regular file open for reading at chosen offsets (pread). The reader copies
// each record batch into memory of its own instead of mapping the file: a file
// that another process truncates while it is read then gives a short read, which
// is an error, where touching a mapping past the new end would end the process.

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/arrow_ipc/arrow_error.h"

namespace platform {

class PositionedFile {
 public:
  // Io with errno when the file cannot be opened; a folder gives EISDIR, and
  // so does a link to one, saying so.
  // Anything else that is not a regular file is a format error.
  [[nodiscard]] static ArrowResult<PositionedFile> open(const std::filesystem::path& path);

  PositionedFile() = default;
  PositionedFile(PositionedFile&& other) noexcept;
  PositionedFile& operator=(PositionedFile&& other) noexcept;
  PositionedFile(const PositionedFile&) = delete;
  PositionedFile& operator=(const PositionedFile&) = delete;
  ~PositionedFile();

  bool is_open() const { return fd_ >= 0; }
  // The size when the file was opened.
  std::uint64_t size() const { return size_; }

  // Reads `length` bytes at `offset` into `out`. Io with errno when reading
  // fails; a format error when the file now ends before the last byte (it was
  // truncated after it was opened).
  [[nodiscard]] ArrowResult<void> read_at(std::uint64_t offset, std::size_t length,
                                          std::byte* out) const;

 private:
  PositionedFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace platform

#pragma once
// A whole file mapped read-only into memory. Pages come in as they are touched, so
// mapping a large input costs nothing until it is read, and release() hands pages
// already read back to the system (a later touch reads them in again).

#include <cstddef>
#include <filesystem>
#include <span>

#include "platform/arrow_ipc/arrow_error.h"

namespace platform {

class MappedFile {
 public:
  // Io with errno when the file cannot be opened or mapped; a folder gives EISDIR.
  // Anything else that is not a regular file is a format error.
  [[nodiscard]] static ArrowResult<MappedFile> open(const std::filesystem::path& path);

  MappedFile() = default;
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::span<const std::byte> bytes() const { return {data_, size_}; }
  // Drops the whole pages inside [offset, offset + length) from memory.
  void release(std::size_t offset, std::size_t length) const;

 private:
  MappedFile(const std::byte* data, std::size_t size) : data_(data), size_(size) {}

  const std::byte* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace platform

#pragma once
// The CSV reader's input buffer. It grows with realloc, which the C library
// does for large blocks by remapping their pages: a record near the length
// limit is never held twice while the buffer grows, as it would be when copied
// into a larger vector. New bytes are left unset; the reader reads into them.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace platform {

class InputBuffer {
 public:
  InputBuffer() = default;
  explicit InputBuffer(std::string_view initial) {
    grow(initial.size());
    if (!initial.empty()) std::memcpy(data_, initial.data(), initial.size());
  }
  InputBuffer(InputBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  InputBuffer& operator=(InputBuffer&& other) noexcept {
    if (this != &other) {
      std::free(data_);
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  InputBuffer(const InputBuffer&) = delete;
  InputBuffer& operator=(const InputBuffer&) = delete;
  ~InputBuffer() { std::free(data_); }

  char* data() { return data_; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }

  // Makes the buffer `size` bytes long, keeping its bytes; never shrinks it.
  void grow(std::size_t size) {
    if (size <= size_) return;
    void* grown = std::realloc(data_, size);
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
    size_ = size;
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace platform

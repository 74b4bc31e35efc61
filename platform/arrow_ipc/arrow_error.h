#pragma once
// Why an Arrow IPC file, or one record batch of it, cannot be read.

#include <expected>
#include <string>

namespace platform {

struct ArrowError {
  enum class Kind {
    kIo,      // the operating system refused to open or map the file
    kFormat,  // the bytes are not a readable Arrow IPC file or batch
  };

  Kind kind = Kind::kFormat;
  int os_error = 0;     // errno of the failed call (kIo only)
  std::string message;  // what is wrong, for people; never names the path
  // kIo: the reader refused what it opened, and `message` says why in place of
  // the system's words for os_error.
  bool refusal = false;

  static ArrowError io(int os_error, std::string message) {
    return ArrowError{Kind::kIo, os_error, std::move(message), false};
  }
  // An I/O refusal in the reader's words, such as a link to a folder in the file's place.
  static ArrowError refused(int os_error, std::string message) {
    return ArrowError{Kind::kIo, os_error, std::move(message), true};
  }
  static ArrowError format(std::string message) {
    return ArrowError{Kind::kFormat, 0, std::move(message), false};
  }
};

template <typename T>
using ArrowResult = std::expected<T, ArrowError>;

}  // namespace platform

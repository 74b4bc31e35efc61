#pragma once
// Opens an input for reading without ever waiting on it. A FIFO or a device
// put in a file's place would block open() or never end, so anything but a
// regular file is refused once it is open (O_NONBLOCK, which regular files
// ignore, lets a FIFO's open return at once). A symbolic link that leads to no
// file, or round a loop of links, is refused as such: it names a file the
// program cannot reach, which is not the same as no file at all.

#include <sys/stat.h>

#include <expected>
#include <filesystem>
#include <string>

namespace platform {

struct OpenedFile {
  int fd = -1;  // the caller owns it
  struct stat info {};
};

struct OpenFileError {
  enum class Kind {
    System,      // open() or fstat() failed: os_error
    Folder,      // the path names a folder
    NotRegular,  // a FIFO, socket or device
    BrokenLink,  // a symbolic link that cannot be followed: os_error (ENOENT, ELOOP, ...)
  };
  Kind kind = Kind::System;
  int os_error = 0;         // System: errno; Folder: EISDIR; BrokenLink: why it cannot be followed
  bool at_open = true;      // System: open() failed, else fstat()
  std::string link_target;  // BrokenLink: where the link leads, as it is written
};

// What every reader says of a refusal that is not the system's error, so that
// the CSV, JSON and Arrow inputs word it alike: "not a regular file", or where
// a link leads and why it cannot be followed. Empty for System and Folder,
// which the readers report as the system's error.
std::string describe_refusal(const OpenFileError& error);

[[nodiscard]] std::expected<OpenedFile, OpenFileError> open_regular_file(
    const std::filesystem::path& path);

}  // namespace platform

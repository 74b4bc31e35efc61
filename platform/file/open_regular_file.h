#pragma once
// Opens an input for reading without ever waiting on it. A FIFO or a device
// put in a file's place would block open() or never end, so anything but a
// regular file is refused once it is open (O_NONBLOCK, which regular files
// ignore, lets a FIFO's open return at once). A symbolic link that leads to no
// file, or round a loop of links, is refused as such: it names a file the
// program cannot reach, which is not the same as no file at all. A link that
// leads to a folder is refused as a folder is, but says that it is a link and
// where it leads: the folder alone would not show why the path names one.

#include <sys/stat.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

struct OpenedFile {
  int fd = -1;  // the caller owns it
  struct stat info {};
};

struct OpenFileError {
  enum class Kind {
    System,        // open() or fstat() failed: os_error
    Folder,        // the path names a folder
    NotRegular,    // a FIFO, socket or device
    BrokenLink,    // a symbolic link that cannot be followed: os_error (ENOENT, ELOOP, ...)
    LinkToFolder,  // a symbolic link whose target is a folder
  };
  Kind kind = Kind::System;
  // System: errno; Folder, LinkToFolder: EISDIR; BrokenLink: why it cannot be followed.
  int os_error = 0;
  bool at_open = true;      // System: open() failed, else fstat()
  std::string link_target;  // BrokenLink, LinkToFolder: where the link leads, as it is written
};

// What every reader says of a refusal that is not the system's error, so that
// the CSV, JSON and Arrow inputs word it alike: "not a regular file", or where
// a link leads and why it cannot be followed or is no file. Empty for System
// and Folder, which the readers report as the system's error.
std::string describe_refusal(const OpenFileError& error);

// When `path` is itself a symbolic link that cannot be followed: why (errno
// ENOENT, ELOOP, ...) and where it leads. None for any other path, a link
// whose target exists included.
std::optional<OpenFileError> broken_link(const std::filesystem::path& path);

[[nodiscard]] std::expected<OpenedFile, OpenFileError> open_regular_file(
    const std::filesystem::path& path);

}  // namespace platform

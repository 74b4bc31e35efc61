#pragma once
// OpenFolder: a folder the run holds open, and the path the user named it by.
//
// Files are made, renamed and removed relative to the descriptor, so they land
// in that folder itself even when its path is renamed away or replaced by a
// link meanwhile. The path only names the folder and its files in messages.
// The descriptor is borrowed: whoever opened the folder (its FolderLock, say)
// keeps it open while the OpenFolder is used.

#include <filesystem>

namespace corvane {

struct OpenFolder {
  int fd;
  std::filesystem::path path;
};

}  // namespace corvane

/*
 * Removes a folder tree through open folder descriptors: remove_entry unlinks anything that is not
 * a folder, or empties a folder on the same device through remove_below and then removes it, the
 * two recursing into each other. Each returns the first errno met, while the rest is still
 * removed.
 */
#include "common/remove_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/folder_entries.h"

namespace corvane {
namespace {

// Declared ahead because remove_below and remove_entry call each other.
int remove_entry(int parent_fd, dev_t device, const std::string& name);

int remove_below(int folder_fd, dev_t device) {
  const auto names = folder_entries_at(folder_fd);
  if (!names) return names.error();
  int first_error = 0;
  for (const std::string& entry : *names) {
    const int error = remove_entry(folder_fd, device, entry);
    // Only the first failure is reported; later entries are still tried.
    if (first_error == 0) first_error = error;
  }
  return first_error;
}

int remove_entry(int parent_fd, dev_t device, const std::string& name) {
  struct stat info {};
  if (::fstatat(parent_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    // An entry already gone counts as removed.
    return errno == ENOENT ? 0 : errno;
  }
  if (!S_ISDIR(info.st_mode)) {
    if (::unlinkat(parent_fd, name.c_str(), 0) == 0 || errno == ENOENT) return 0;
    return errno;
  }
  // A mount: what lies on it is not the program's to remove.
  if (info.st_dev != device) return EXDEV;
  // O_NOFOLLOW: a link put in the folder's place is no folder to empty.
  const int fd = ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat opened {};
  int first_error = 0;
  if (::fstat(fd, &opened) != 0) {
    first_error = errno;
  } else if (opened.st_dev != device) {
    first_error = EXDEV;  // mounted between the look and the open
  } else {
    first_error = remove_below(fd, device);
  }
  ::close(fd);
  // Skips removing this folder when a mount was met here or below it, since the folder then still
  // holds it.
  if (first_error == EXDEV) return first_error;
  if (::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) != 0 && first_error == 0) {
    first_error = errno;
  }
  return first_error;
}

}  // namespace

int remove_tree_at(int parent_fd, const std::string& name) {
  struct stat parent {};
  if (::fstat(parent_fd, &parent) != 0) return errno;
  // The parent's device marks the file system that the whole removal stays on.
  return remove_entry(parent_fd, parent.st_dev, name);
}

int remove_folder_contents(int folder_fd) {
  struct stat folder {};
  if (::fstat(folder_fd, &folder) != 0) return errno;
  return remove_below(folder_fd, folder.st_dev);
}

}  // namespace corvane

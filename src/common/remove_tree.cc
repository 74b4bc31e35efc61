#include "common/remove_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/folder_entries.h"

namespace corvane {

int remove_tree_at(int parent_fd, const std::string& name) {
  struct stat info {};
  if (::fstatat(parent_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? 0 : errno;
  }
  if (!S_ISDIR(info.st_mode)) {
    if (::unlinkat(parent_fd, name.c_str(), 0) == 0 || errno == ENOENT) return 0;
    return errno;
  }
  // O_NOFOLLOW: a link put in the folder's place is no folder to empty.
  const int fd = ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  int first_error = 0;
  if (const auto names = folder_entries_at(fd)) {
    for (const std::string& entry : *names) {
      const int error = remove_tree_at(fd, entry);
      if (first_error == 0) first_error = error;
    }
  } else {
    first_error = names.error();
  }
  ::close(fd);
  if (::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) != 0 && first_error == 0) {
    first_error = errno;
  }
  return first_error;
}

}  // namespace corvane

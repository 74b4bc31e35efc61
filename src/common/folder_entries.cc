#include "common/folder_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace corvane {

std::expected<std::vector<std::string>, int> folder_entries_at(int dir_fd) {
  // A descriptor of its own: the listing moves its read position.
  const int listing_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return std::unexpected(errno);
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    const int code = errno;
    ::close(listing_fd);
    return std::unexpected(code);
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
    errno = 0;
  }
  const int code = errno;  // readdir ends with errno 0 at the folder's end
  ::closedir(listing);
  if (code != 0) return std::unexpected(code);
  return names;
}

}  // namespace corvane

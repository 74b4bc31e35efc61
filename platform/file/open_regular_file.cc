#include "platform/file/open_regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

std::expected<OpenedFile, OpenFileError> open_regular_file(const std::filesystem::path& path) {
  OpenedFile file;
  do {
    file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (file.fd < 0 && errno == EINTR);
  if (file.fd < 0) return std::unexpected(OpenFileError{OpenFileError::Kind::System, errno, true});

  OpenFileError refusal;
  if (::fstat(file.fd, &file.info) != 0) {
    refusal = OpenFileError{OpenFileError::Kind::System, errno, false};
  } else if (S_ISDIR(file.info.st_mode)) {
    refusal = OpenFileError{OpenFileError::Kind::Folder, EISDIR, true};
  } else if (!S_ISREG(file.info.st_mode)) {
    refusal = OpenFileError{OpenFileError::Kind::NotRegular, 0, true};
  } else {
    return file;
  }
  ::close(file.fd);
  return std::unexpected(refusal);
}

}  // namespace platform

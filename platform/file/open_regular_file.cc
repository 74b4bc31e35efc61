#include "platform/file/open_regular_file.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "platform/text/shown_text.h"

namespace platform {
namespace {

// When `path` is a symbolic link that cannot be followed: why, and where it
// leads. A link whose target exists but cannot be opened is no broken link.
std::optional<OpenFileError> broken_link(const std::filesystem::path& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return std::nullopt;
  struct stat target {};
  if (::stat(path.c_str(), &target) == 0) return std::nullopt;
  OpenFileError error{OpenFileError::Kind::BrokenLink, errno, true, {}};
  std::error_code ignored;
  error.link_target = std::filesystem::read_symlink(path, ignored).string();
  return error;
}

std::string describe_broken_link(const OpenFileError& error) {
  // A path, not input data: long ones are shown whole.
  const std::string link =
      fmt::format("symbolic link to \"{}\"", shown_text(error.link_target, PATH_MAX));
  switch (error.os_error) {
    case ENOENT:
      return link + " whose target does not exist";
    case ELOOP:
      return link + " that leads round a loop of links";
    default:
      return fmt::format("{} that cannot be followed: {}", link, std::strerror(error.os_error));
  }
}

}  // namespace

std::string describe_refusal(const OpenFileError& error) {
  switch (error.kind) {
    case OpenFileError::Kind::NotRegular:
      return "not a regular file";
    case OpenFileError::Kind::BrokenLink:
      return describe_broken_link(error);
    case OpenFileError::Kind::System:
    case OpenFileError::Kind::Folder:
      break;
  }
  return {};
}

std::expected<OpenedFile, OpenFileError> open_regular_file(const std::filesystem::path& path) {
  OpenedFile file;
  do {
    file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (file.fd < 0 && errno == EINTR);
  if (file.fd < 0) {
    const int open_error = errno;
    if (auto link = broken_link(path)) return std::unexpected(std::move(*link));
    return std::unexpected(OpenFileError{OpenFileError::Kind::System, open_error, true, {}});
  }

  OpenFileError refusal;
  if (::fstat(file.fd, &file.info) != 0) {
    refusal = OpenFileError{OpenFileError::Kind::System, errno, false, {}};
  } else if (S_ISDIR(file.info.st_mode)) {
    refusal = OpenFileError{OpenFileError::Kind::Folder, EISDIR, true, {}};
  } else if (!S_ISREG(file.info.st_mode)) {
    refusal = OpenFileError{OpenFileError::Kind::NotRegular, 0, true, {}};
  } else {
    return file;
  }
  ::close(file.fd);
  return std::unexpected(refusal);
}

}  // namespace platform

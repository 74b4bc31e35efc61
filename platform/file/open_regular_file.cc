/*
 * Opens a path read-only with O_NONBLOCK and hands back the descriptor and its fstat data only
 * when fstat shows a regular file; a folder, a link to a folder or any other kind of file is
 * closed and refused. When open itself fails, lstat and stat decide whether the path is a symbolic
 * link that cannot be followed, so that such a link gets its own error in place of the bare errno.
 * describe_refusal words the refusals that are not system errors, and describe_link adds the
 * link's written target and why it fails.
 */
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

// Where the symbolic link `path` leads, as it is written.
std::string link_target(const std::filesystem::path& path) {
  // With an error_code, read_symlink returns an empty path on failure, so the message shows an
  // empty target rather than throwing.
  std::error_code ignored;
  return std::filesystem::read_symlink(path, ignored).string();
}

bool is_link(const std::filesystem::path& path) {
  // lstat examines the link itself, not what it leads to; any lstat failure counts as no link.
  struct stat link {};
  return ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
}

std::string describe_link(const OpenFileError& error) {
  // A path, not input data: long ones are shown whole.
  const std::string link =
      fmt::format("symbolic link to \"{}\"", shown_text(error.link_target, PATH_MAX));
  if (error.kind == OpenFileError::Kind::LinkToFolder) return link + " whose target is a folder";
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

std::optional<OpenFileError> broken_link(const std::filesystem::path& path) {
  if (!is_link(path)) return std::nullopt;
  struct stat target {};
  // A link whose target stat can reach is not broken, even if open failed for another reason;
  // errno is saved at once because link_target may change it.
  if (::stat(path.c_str(), &target) == 0) return std::nullopt;
  const int why = errno;
  return OpenFileError{OpenFileError::Kind::BrokenLink, why, true, link_target(path)};
}

std::string describe_refusal(const OpenFileError& error) {
  switch (error.kind) {
    case OpenFileError::Kind::NotRegular:
      return "not a regular file";
    case OpenFileError::Kind::BrokenLink:
    case OpenFileError::Kind::LinkToFolder:
      return describe_link(error);
    case OpenFileError::Kind::System:
    case OpenFileError::Kind::Folder:
      break;
  }
  return {};
}

std::expected<OpenedFile, OpenFileError> open_regular_file(const std::filesystem::path& path) {
  OpenedFile file;
  // Only an interrupted open is retried; any other failure falls through to the checks below.
  do {
    file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (file.fd < 0 && errno == EINTR);
  if (file.fd < 0) {
    const int open_error = errno;
    // open_error is saved before broken_link, whose lstat and stat calls overwrite errno; a broken
    // link takes precedence over the plain system error.
    if (auto link = broken_link(path)) return std::unexpected(std::move(*link));
    return std::unexpected(OpenFileError{OpenFileError::Kind::System, open_error, true, {}});
  }

  // Each of the three refusals below is collected here, so that one close serves all of them and
  // the caller owns a descriptor only on success.
  OpenFileError refusal;
  if (::fstat(file.fd, &file.info) != 0) {
    refusal = OpenFileError{OpenFileError::Kind::System, errno, false, {}};
  } else if (S_ISDIR(file.info.st_mode)) {
    // fstat has already followed any link, so only a second lstat on the path tells a link to a
    // folder from a folder; both carry EISDIR.
    refusal = is_link(path) ? OpenFileError{OpenFileError::Kind::LinkToFolder, EISDIR, true,
                                            link_target(path)}
                            : OpenFileError{OpenFileError::Kind::Folder, EISDIR, true, {}};
  } else if (!S_ISREG(file.info.st_mode)) {
    refusal = OpenFileError{OpenFileError::Kind::NotRegular, 0, true, {}};
  } else {
    return file;
  }
  ::close(file.fd);
  return std::unexpected(refusal);
}

}  // namespace platform

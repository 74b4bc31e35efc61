/*
 * Carries the entries of one open folder into another, leaving alone any name the target already
 * has. A file is hard-linked where possible. A regular file that cannot be linked is copied with
 * its bytes, mode, times and, where allowed, its owner. A subfolder is created, filled
 * recursively, and then given the source folder's owner, access attributes and mode. The helpers
 * return errno codes, and carry_over_entry turns them into Io errors naming the source path.
 */
#include "disclosure_control/carry_over_entries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "common/folder_entries.h"

namespace corvane {
namespace {

// A zero code becomes EIO, so a failure whose errno was left at 0 still yields an error.
PipelineError entry_error(int code, const std::filesystem::path& path) {
  return PipelineError::io(IoError::from_errno(code != 0 ? code : EIO, path));
}

// Closes a descriptor when it goes out of scope.
class OpenFd {
 public:
  explicit OpenFd(int fd) : fd_(fd) {}
  ~OpenFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFd(const OpenFd&) = delete;
  OpenFd& operator=(const OpenFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The bytes, mode and times of a regular file that cannot be linked (a file
// another user owns, under the system's protected hard links).
int copy_regular_file(int from_fd, int to_fd, const std::string& name, const struct stat& info) {
  // O_NOFOLLOW makes the open fail if the name has become a symlink since it was checked.
  const OpenFd source(::openat(from_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (source.get() < 0) return errno;
  const OpenFd target(
      ::openat(to_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777));
  if (target.get() < 0) return errno;
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(source.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) break;
    // Short writes are resumed from `done` until the whole block read is written.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put =
          ::write(target.get(), buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return errno;
      done += put;
    }
  }
  // The owner stays where the system allows it; the copy is ours otherwise.
  [[maybe_unused]] const int owner = ::fchown(target.get(), info.st_uid, info.st_gid);
  if (::fchmod(target.get(), info.st_mode & 07777) != 0) return errno;
  // The times are set last, because the writes above would otherwise leave a fresh modification
  // time.
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  if (::futimens(target.get(), times) != 0) return errno;
  return 0;
}

// The extended attributes that grant or deny access: the access control lists
// and the user's own attributes. Security labels are the system's to set.
bool is_access_attribute(std::string_view name) {
  return name == "system.posix_acl_access" || name == "system.posix_acl_default" ||
         name.starts_with("user.");
}

int copy_access_attributes(int from_fd, int to_fd) {
  const ssize_t names_size = ::flistxattr(from_fd, nullptr, 0);
  // A file system without extended attributes gives ENOTSUP, which counts as nothing to copy.
  if (names_size < 0) return errno == ENOTSUP ? 0 : errno;
  std::vector<char> names(static_cast<std::size_t>(names_size));
  const ssize_t listed = ::flistxattr(from_fd, names.data(), names.size());
  if (listed < 0) return errno;
  // The list holds NUL-terminated names back to back; each step skips a name and its terminator.
  for (std::size_t at = 0; at < static_cast<std::size_t>(listed);) {
    const std::string name(names.data() + at);
    at += name.size() + 1;
    if (!is_access_attribute(name)) continue;
    const ssize_t value_size = ::fgetxattr(from_fd, name.c_str(), nullptr, 0);
    if (value_size < 0) return errno;
    std::vector<char> value(static_cast<std::size_t>(value_size));
    const ssize_t got = ::fgetxattr(from_fd, name.c_str(), value.data(), value.size());
    if (got < 0) return errno;
    if (::fsetxattr(to_fd, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) != 0) {
      return errno;
    }
  }
  return 0;
}

Status carry_over_entry(int from_fd, int to_fd, const std::string& name,
                        const std::filesystem::path& from_path) {
  struct stat present {};
  // An entry the target already has is kept as it is, whatever its type, and a folder of that name
  // is not entered.
  if (::fstatat(to_fd, name.c_str(), &present, AT_SYMLINK_NOFOLLOW) == 0) return {};
  const std::filesystem::path path = from_path / name;
  struct stat info {};
  if (::fstatat(from_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return fail(entry_error(errno, path));
  }
  if (!S_ISDIR(info.st_mode)) {
    // Flags 0 link the entry itself, so a symlink is linked as a symlink and not followed.
    if (::linkat(from_fd, name.c_str(), to_fd, name.c_str(), 0) == 0) return {};
    const int link_error = errno;
    // Only regular files fall back to a copy; a symlink or device that cannot be linked fails with
    // the link error.
    if (!S_ISREG(info.st_mode)) return fail(entry_error(link_error, path));
    if (const int copy_error = copy_regular_file(from_fd, to_fd, name, info)) {
      return fail(entry_error(copy_error, path));
    }
    return {};
  }
  // Mode 0700 lets this process fill the folder; the source's own mode comes after the contents,
  // so a read-only source folder does not block the copy.
  if (::mkdirat(to_fd, name.c_str(), 0700) != 0) return fail(entry_error(errno, path));
  const OpenFd from(
      ::openat(from_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  const OpenFd to(::openat(to_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (from.get() < 0 || to.get() < 0) return fail(entry_error(errno, path));
  CORVANE_TRY(carry_over_entries(from.get(), to.get(), path));
  if (const int code = take_folder_attributes(from.get(), to.get())) {
    return fail(entry_error(code, path));
  }
  return {};
}

}  // namespace

int take_folder_attributes(int from_fd, int to_fd) {
  struct stat like {};
  struct stat own {};
  if (::fstat(from_fd, &like) != 0 || ::fstat(to_fd, &own) != 0) return errno;
  // The owner is changed only when it differs, so a folder that already matches needs no
  // privilege.
  if ((own.st_uid != like.st_uid || own.st_gid != like.st_gid) &&
      ::fchown(to_fd, like.st_uid, like.st_gid) != 0) {
    return errno;
  }
  if (const int code = copy_access_attributes(from_fd, to_fd)) return code;
  // After the owner: a change of owner may clear the setgid bit.
  if (::fchmod(to_fd, like.st_mode & 07777) != 0) return errno;
  return 0;
}

Status carry_over_entries(int from_fd, int to_fd, const std::filesystem::path& from_path) {
  const auto names = folder_entries_at(from_fd);
  if (!names) return fail(entry_error(names.error(), from_path));
  // The first failing entry stops the walk; entries carried over before it stay in the target.
  for (const std::string& name : *names) {
    CORVANE_TRY(carry_over_entry(from_fd, to_fd, name, from_path));
  }
  return {};
}

}  // namespace corvane

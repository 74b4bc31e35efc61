#include "disclosure_control/carry_over_entries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/folder_entries.h"

namespace corvane {
namespace {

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
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  if (::futimens(target.get(), times) != 0) return errno;
  return 0;
}

Status carry_over_entry(int from_fd, int to_fd, const std::string& name,
                        const std::filesystem::path& from_path) {
  struct stat present {};
  if (::fstatat(to_fd, name.c_str(), &present, AT_SYMLINK_NOFOLLOW) == 0) return {};
  const std::filesystem::path path = from_path / name;
  struct stat info {};
  if (::fstatat(from_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return fail(entry_error(errno, path));
  }
  if (!S_ISDIR(info.st_mode)) {
    if (::linkat(from_fd, name.c_str(), to_fd, name.c_str(), 0) == 0) return {};
    const int link_error = errno;
    if (!S_ISREG(info.st_mode)) return fail(entry_error(link_error, path));
    if (const int copy_error = copy_regular_file(from_fd, to_fd, name, info)) {
      return fail(entry_error(copy_error, path));
    }
    return {};
  }
  if (::mkdirat(to_fd, name.c_str(), 0700) != 0) return fail(entry_error(errno, path));
  const OpenFd from(
      ::openat(from_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  const OpenFd to(::openat(to_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (from.get() < 0 || to.get() < 0) return fail(entry_error(errno, path));
  CORVANE_TRY(carry_over_entries(from.get(), to.get(), path));
  if (const int code = take_folder_attributes(to.get(), info)) return fail(entry_error(code, path));
  return {};
}

}  // namespace

int take_folder_attributes(int fd, const struct stat& like) {
  struct stat own {};
  if (::fstat(fd, &own) != 0) return errno;
  if ((own.st_uid != like.st_uid || own.st_gid != like.st_gid) &&
      ::fchown(fd, like.st_uid, like.st_gid) != 0) {
    return errno;
  }
  // After the owner: a change of owner may clear the setgid bit.
  if (::fchmod(fd, like.st_mode & 07777) != 0) return errno;
  return 0;
}

Status carry_over_entries(int from_fd, int to_fd, const std::filesystem::path& from_path) {
  const auto names = folder_entries_at(from_fd);
  if (!names) return fail(entry_error(names.error(), from_path));
  for (const std::string& name : *names) {
    CORVANE_TRY(carry_over_entry(from_fd, to_fd, name, from_path));
  }
  return {};
}

}  // namespace corvane

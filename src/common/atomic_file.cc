/*
 * Writes a file by filling a hidden temporary in an open folder and renaming it onto the final
 * name, so the final name changes in one step or not at all. AtomicFile owns the temporary's
 * descriptor and its own duplicate of the folder descriptor; calls run create, then write any
 * number of times, then commit. Any failure, and destruction before commit, removes the temporary.
 * remove_stale_temporaries clears temporaries left by earlier runs, recognised by the naming
 * scheme of atomic_temporary_name, and write_file_atomically chains create, write and commit for
 * one buffer.
 */
#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "common/folder_entries.h"

namespace corvane {

// The pid separates processes and the attempt number separates names within one: "data.csv" in
// process 4242 gives ".data.csv.tmp-4242", then ".data.csv.tmp-4242-1" and so on, the pattern
// final_name_of_temporary recognises.
std::string atomic_temporary_name(std::string_view name, int attempt) {
  std::string temporary = fmt::format(".{}.tmp-{}", name, ::getpid());
  if (attempt > 0) temporary += fmt::format("-{}", attempt);
  return temporary;
}

// Tries kAtomicTemporaryNames names in turn, moving on only when a name already exists. On success
// the duplicated folder descriptor passes to the AtomicFile; on each failure it is closed here.
std::expected<AtomicFile, IoError> AtomicFile::create(const OpenFolder& folder,
                                                      std::string_view name) {
  std::filesystem::path final_path = folder.path / name;
  // A copy of its own: the file may outlive the descriptor it was given.
  const int folder_fd = ::fcntl(folder.fd, F_DUPFD_CLOEXEC, 0);
  if (folder_fd < 0) return std::unexpected(IoError::from_errno(errno, std::move(final_path)));
  for (int attempt = 0; attempt < kAtomicTemporaryNames; ++attempt) {
    std::string temporary = atomic_temporary_name(name, attempt);
    // O_EXCL: never a file that is already there, nor through a link (even one
    // that leads nowhere); O_NOFOLLOW says the same for the kernel's sake.
    const int fd = ::openat(folder_fd, temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      return AtomicFile(fd, folder_fd, std::string(name), std::move(temporary),
                        std::move(final_path));
    }
    if (errno == EINTR) {
      // An interrupted open retries the same name: the decrement cancels the loop's increment.
      --attempt;
      continue;
    }
    if (errno != EEXIST) {
      const int code = errno;
      ::close(folder_fd);
      return std::unexpected(IoError::from_errno(code, std::move(final_path)));
    }
  }
  ::close(folder_fd);
  return std::unexpected(IoError::other(
      "AlreadyExists",
      fmt::format("all {} temporary names for it are taken by files this run did not make",
                  kAtomicTemporaryNames),
      std::move(final_path)));
}

// The source is left with no descriptors and no temporary, so its destructor neither closes nor
// unlinks anything.
AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      folder_fd_(std::exchange(other.folder_fd_, -1)),
      has_temporary_(std::exchange(other.has_temporary_, false)),
      name_(std::move(other.name_)),
      temporary_name_(std::move(other.temporary_name_)),
      final_path_(std::move(other.final_path_)) {}

// After a successful commit discard finds no temporary, so the renamed file stays; otherwise the
// temporary is removed. The folder descriptor is closed last because unlinkat needs it.
AtomicFile::~AtomicFile() {
  discard();
  if (folder_fd_ >= 0) ::close(folder_fd_);
}

// Each step resets its own state, so a second call does nothing.
void AtomicFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (has_temporary_) ::unlinkat(folder_fd_, temporary_name_.c_str(), 0);
  has_temporary_ = false;
}

std::optional<IoError> AtomicFile::write(std::string_view bytes) {
  if (fd_ < 0) return IoError::other("Other", "file already closed", final_path_);
  const char* data = bytes.data();
  std::size_t length = bytes.size();
  // write may store fewer bytes than asked, so the loop advances past what was written until all
  // bytes are out; a failure leaves the temporary for discard or the destructor to remove.
  while (length > 0) {
    const ssize_t written = ::write(fd_, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return IoError::from_errno(errno, final_path_);
    }
    if (written == 0) {
      return IoError::other("WriteZero", "failed to write whole buffer", final_path_);
    }
    data += written;
    length -= static_cast<std::size_t>(written);
  }
  return std::nullopt;
}

std::optional<IoError> AtomicFile::close() {
  if (fd_ < 0) return IoError::other("Other", "file already closed", final_path_);
  // A failing close can report a write that never reached the disk.
  const int closed = ::close(fd_);
  // Cleared before the result is checked, so the descriptor is never closed a second time.
  fd_ = -1;
  // An interrupted close is taken as closed.
  if (closed != 0 && errno != EINTR) {
    const int code = errno;
    discard();
    return IoError::from_errno(code, final_path_);
  }
  return std::nullopt;
}

// Close runs first so its errors are seen, then the rename replaces the final name within the same
// folder. Any failure removes the temporary; a second commit reports the file as closed.
std::optional<IoError> AtomicFile::commit() {
  if (!has_temporary_) return IoError::other("Other", "file already closed", final_path_);
  if (fd_ >= 0) {
    if (auto error = close()) return error;
  }
  if (::renameat(folder_fd_, temporary_name_.c_str(), folder_fd_, name_.c_str()) != 0) {
    const int code = errno;
    discard();
    return IoError::from_errno(code, final_path_);
  }
  has_temporary_ = false;
  return std::nullopt;
}

namespace {

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The final name of a temporary ".{name}.tmp-{digits}" or
// ".{name}.tmp-{digits}-{digits}", or nothing.
std::optional<std::string_view> final_name_of_temporary(std::string_view name) {
  constexpr std::string_view kMark = ".tmp-";
  // rfind takes the last ".tmp-": ".data.csv.tmp-4242-1" gives mark 9, suffix "4242-1" and final
  // name "data.csv". mark <= 1 rejects names with nothing between the leading dot and the mark.
  const std::size_t mark = name.rfind(kMark);
  if (!name.starts_with('.') || mark == std::string_view::npos || mark <= 1) return std::nullopt;
  const std::string_view suffix = name.substr(mark + kMark.size());
  const std::size_t dash = suffix.find('-');
  // With no dash, substr(0, npos) takes the whole suffix; a second dash puts a non-digit in the
  // last part, which is then rejected.
  if (!all_digits(suffix.substr(0, dash))) return std::nullopt;
  if (dash != std::string_view::npos && !all_digits(suffix.substr(dash + 1))) return std::nullopt;
  return name.substr(1, mark - 1);
}

}  // namespace

void remove_stale_temporaries(const OpenFolder& folder,
                              const std::function<bool(std::string_view)>& is_own_file) {
  // A folder that cannot be listed is left as it is; the cleanup reports nothing.
  const auto names = folder_entries_at(folder.fd);
  if (!names) return;
  for (const std::string& name : *names) {
    const auto final_name = final_name_of_temporary(name);
    // is_own_file limits removal to temporaries of names the caller writes; the pid in the name is
    // not compared, so leftovers of any earlier run match.
    if (!final_name || !is_own_file(*final_name)) continue;
    // The entry's own kind: a link to a regular file is not one of ours, nor
    // is a file that another user made.
    struct stat info {};
    if (::fstatat(folder.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    ::unlinkat(folder.fd, name.c_str(), 0);
  }
}

// When write or commit fails, leaving the function destroys file and its destructor removes the
// temporary, so the final name keeps its earlier content.
Status write_file_atomically(const OpenFolder& folder, std::string_view name,
                             std::string_view bytes) {
  auto file = AtomicFile::create(folder, name);
  if (!file) return fail(PipelineError::io(std::move(file.error())));
  if (auto error = file->write(bytes)) return fail(PipelineError::io(std::move(*error)));
  if (auto error = file->commit()) return fail(PipelineError::io(std::move(*error)));
  return {};
}

}  // namespace corvane

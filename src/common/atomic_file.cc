#include "common/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace corvane {

std::filesystem::path atomic_temporary_path(const std::filesystem::path& final_path) {
  std::string name = ".";
  name += final_path.filename().string();
  name += ".tmp-";
  name += std::to_string(::getpid());
  return final_path.parent_path() / name;
}

std::expected<AtomicFile, IoError> AtomicFile::create(std::filesystem::path final_path) {
  std::filesystem::path temporary = atomic_temporary_path(final_path);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(IoError::from_errno(errno, final_path));
  return AtomicFile(fd, std::move(final_path), std::move(temporary));
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      has_temporary_(std::exchange(other.has_temporary_, false)),
      final_path_(std::move(other.final_path_)),
      temporary_path_(std::move(other.temporary_path_)) {}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (has_temporary_) ::unlink(temporary_path_.c_str());
  has_temporary_ = false;
}

std::optional<IoError> AtomicFile::write(std::string_view bytes) {
  if (fd_ < 0) return IoError::other("Other", "file already closed", final_path_);
  const char* data = bytes.data();
  std::size_t length = bytes.size();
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
  fd_ = -1;
  if (closed != 0 && errno != EINTR) {
    const int code = errno;
    discard();
    return IoError::from_errno(code, final_path_);
  }
  return std::nullopt;
}

std::optional<IoError> AtomicFile::commit() {
  if (!has_temporary_) return IoError::other("Other", "file already closed", final_path_);
  if (fd_ >= 0) {
    if (auto error = close()) return error;
  }
  if (::rename(temporary_path_.c_str(), final_path_.c_str()) != 0) {
    const int code = errno;
    discard();
    return IoError::from_errno(code, final_path_);
  }
  has_temporary_ = false;
  return std::nullopt;
}

namespace {

// The final name of a temporary ".{name}.tmp-{digits}", or nothing.
std::optional<std::string_view> final_name_of_temporary(std::string_view name) {
  constexpr std::string_view kMark = ".tmp-";
  const std::size_t mark = name.rfind(kMark);
  if (!name.starts_with('.') || mark == std::string_view::npos || mark <= 1) return std::nullopt;
  const std::string_view digits = name.substr(mark + kMark.size());
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  return name.substr(1, mark - 1);
}

}  // namespace

void remove_stale_temporaries(const std::filesystem::path& dir,
                              const std::function<bool(std::string_view)>& is_own_file) {
  std::error_code error;
  std::filesystem::directory_iterator entries(dir, error);
  if (error) return;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().native();
    const auto final_name = final_name_of_temporary(name);
    if (!final_name || !is_own_file(*final_name)) continue;
    // The entry's own kind: a link to a regular file is not one of ours.
    if (!std::filesystem::is_regular_file(entry.symlink_status(error))) continue;
    std::filesystem::remove(entry.path(), error);
  }
}

Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
  auto file = AtomicFile::create(path);
  if (!file) return fail(PipelineError::io(std::move(file.error())));
  if (auto error = file->write(bytes)) return fail(PipelineError::io(std::move(*error)));
  if (auto error = file->commit()) return fail(PipelineError::io(std::move(*error)));
  return {};
}

}  // namespace corvane

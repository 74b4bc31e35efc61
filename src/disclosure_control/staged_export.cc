#include "disclosure_control/staged_export.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/folder_entries.h"
#include "common/logging.h"
#include "common/path_text.h"
#include "common/remove_tree.h"
#include "disclosure_control/carry_over_entries.h"

namespace corvane {
namespace {

constexpr std::string_view kHiddenMark = ".export-";

std::string hidden_name_of(const std::string& name, std::string_view id) {
  return fmt::format(".{}{}{}", name, kHiddenMark, id);
}

// ".{name}.export-{digits}": a folder an earlier run built beside `name`.
bool is_hidden_export_of(std::string_view entry, const std::string& name) {
  const std::string prefix = hidden_name_of(name, "");
  if (!entry.starts_with(prefix) || entry.size() == prefix.size()) return false;
  return entry.substr(prefix.size()).find_first_not_of("0123456789") == std::string_view::npos;
}

PipelineError commit_error(const std::filesystem::path& folder, int code, std::string_view what) {
  return PipelineError::io(
      IoError::from_reader(code, fmt::format("the safe-export folder {} cannot be replaced: {}: {}",
                                             path_text(folder), what, std::strerror(code))));
}

PipelineError replaced_error(const std::filesystem::path& folder) {
  return PipelineError::io(IoError::other(
      "Other",
      fmt::format("the safe-export folder {} was replaced during the run", path_text(folder))));
}

// Removes the hidden folders beside `folder` that no run holds: what killed runs
// left. A run still at work holds its own hidden folder's lock.
void remove_abandoned_exports(int parent_fd, const std::filesystem::path& folder) {
  const auto names = folder_entries_at(parent_fd);
  if (!names) return;
  for (const std::string& entry : *names) {
    if (!is_hidden_export_of(entry, folder.filename().native())) continue;
    auto lock = FolderLock::acquire(folder.parent_path() / entry, "folder");
    if (!lock) continue;
    if (const int code = remove_tree_at(parent_fd, entry)) {
      log_warn("{}: an earlier run's unfinished export could not be removed: {}",
               path_text(folder.parent_path() / entry), std::strerror(code));
    }
  }
}

}  // namespace

StagedExport::StagedExport(int parent_fd, std::filesystem::path given, std::filesystem::path folder,
                           std::string hidden_name, FolderLock hidden_lock)
    : parent_fd_(parent_fd),
      given_(std::move(given)),
      folder_(std::move(folder)),
      hidden_name_(std::move(hidden_name)),
      hidden_lock_(std::move(hidden_lock)) {}

StagedExport::StagedExport(StagedExport&& other) noexcept
    : parent_fd_(std::exchange(other.parent_fd_, -1)),
      given_(std::move(other.given_)),
      folder_(std::move(other.folder_)),
      hidden_name_(std::move(other.hidden_name_)),
      hidden_lock_(std::exchange(other.hidden_lock_, std::nullopt)) {}

Result<StagedExport> StagedExport::begin(const std::filesystem::path& safe_export_dir,
                                         const FolderLock& safe_lock) {
  // Else the copies would go somewhere unchecked.
  CORVANE_ASSIGN_OR_RETURN(const bool still_there, safe_lock.is_at(safe_export_dir));
  if (!still_there) return fail(replaced_error(safe_export_dir));
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::canonical(safe_export_dir, error);
  if (error) return fail(PipelineError::io(IoError::from_errno(error.value(), safe_export_dir)));
  const std::filesystem::path parent = folder.parent_path();
  const int parent_fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd < 0) return fail(PipelineError::io(IoError::from_errno(errno, parent)));
  remove_abandoned_exports(parent_fd, folder);

  const std::string hidden_name =
      hidden_name_of(folder.filename().native(), std::to_string(::getpid()));
  const std::filesystem::path hidden = parent / hidden_name;
  // Owner-only until commit() gives it the safe-export folder's own mode.
  if (::mkdirat(parent_fd, hidden_name.c_str(), 0700) != 0) {
    const int code = errno;
    ::close(parent_fd);
    return fail(
        commit_error(safe_export_dir, code,
                     fmt::format("the folder {} beside it cannot be made", path_text(hidden))));
  }
  auto hidden_lock = FolderLock::acquire(hidden, "new safe-export folder");
  if (!hidden_lock) {
    ::unlinkat(parent_fd, hidden_name.c_str(), AT_REMOVEDIR);
    ::close(parent_fd);
    return fail(std::move(hidden_lock.error()));
  }
  return StagedExport(parent_fd, safe_export_dir, folder, hidden_name, std::move(*hidden_lock));
}

StagedExport::~StagedExport() {
  if (parent_fd_ < 0) return;
  if (const int code = remove_tree_at(parent_fd_, hidden_name_)) {
    log_warn("{}: could not be removed ({}); the next run with this safe-export folder removes it",
             path_text(folder_.parent_path() / hidden_name_), std::strerror(code));
  }
  hidden_lock_.reset();
  ::close(parent_fd_);
}

Result<CsvTableFile> StagedExport::start(const std::filesystem::path& name) {
  // A folder there is none of this program's files: it fails the export, as
  // writing the file in its place would, rather than go with the old export.
  std::error_code ignored;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(folder_ / name, ignored))) {
    return fail(PipelineError::csv(CsvError::from_io(IoError::from_errno(EISDIR, given_ / name))));
  }
  return CsvTableFile::create(folder_.parent_path() / hidden_name_ / name);
}

Status StagedExport::add(CsvTableFile file) { return file.finish(); }

Status StagedExport::commit(FolderLock& safe_lock) {
  const int new_fd = hidden_lock_->fd();
  CORVANE_TRY(carry_over_entries(safe_lock.fd(), new_fd, given_));

  struct stat old_folder {};
  if (::fstat(safe_lock.fd(), &old_folder) != 0) {
    return fail(PipelineError::io(IoError::from_errno(errno, given_)));
  }
  if (const int code = take_folder_attributes(safe_lock.fd(), new_fd)) {
    return fail(
        commit_error(given_, code, "the new export cannot have its owner, mode and access lists"));
  }
  // The name beside the new folder must still be the locked folder.
  struct stat named {};
  if (::fstatat(parent_fd_, folder_.filename().c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_file(named, old_folder)) {
    return fail(replaced_error(given_));
  }
  if (::renameat2(parent_fd_, folder_.filename().c_str(), parent_fd_, hidden_name_.c_str(),
                  RENAME_EXCHANGE) != 0) {
    const int code = errno;
    return fail(commit_error(given_, code,
                             code == EINVAL
                                 ? "its file system cannot exchange two folders in one step"
                                 : "it cannot be exchanged with the new export beside it"));
  }
  // The hidden name now holds the old export, still locked, until it is removed.
  std::swap(*hidden_lock_, safe_lock);
  return {};
}

}  // namespace corvane

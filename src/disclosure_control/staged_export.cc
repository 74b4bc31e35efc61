#include "disclosure_control/staged_export.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

#include "common/logging.h"
#include "common/path_text.h"

namespace corvane {
namespace {

PipelineError io_error(int code, const std::filesystem::path& path) {
  return PipelineError::io(IoError::from_errno(code != 0 ? code : EIO, path));
}

PipelineError replaced_error(const std::filesystem::path& folder) {
  return PipelineError::io(IoError::other(
      "Other",
      fmt::format("the safe-export folder {} was replaced during the run", path_text(folder))));
}

}  // namespace

StagedExport::StagedExport(StagedExport&& other) noexcept
    : folder_fd_(std::exchange(other.folder_fd_, -1)),
      folder_(std::move(other.folder_)),
      staging_(std::move(other.staging_)),
      names_(std::move(other.names_)),
      in_place_(std::exchange(other.in_place_, false)),
      keep_staging_(other.keep_staging_) {}

Result<StagedExport> StagedExport::begin(const std::filesystem::path& safe_export_dir,
                                         const FolderLock& safe_lock) {
  // Else the copies would go somewhere unchecked.
  CORVANE_ASSIGN_OR_RETURN(const bool still_there, safe_lock.is_at(safe_export_dir));
  if (!still_there) return fail(replaced_error(safe_export_dir));
  // An open file of its own, so that closing it leaves the run's lock alone.
  const int folder_fd = ::openat(safe_lock.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) return fail(io_error(errno, safe_export_dir));
  // Until it is undone, a killed run's staging folder holds the old copies.
  Status ready = undo_unfinished_export(folder_fd, safe_export_dir);
  Result<OpenStaging> staging = OpenStaging();
  if (ready) staging = OpenStaging::make(folder_fd, safe_export_dir);
  if (!ready || !staging) {
    ::close(folder_fd);
    return fail(std::move(!ready ? ready.error() : staging.error()));
  }
  return StagedExport(folder_fd, safe_export_dir, std::move(*staging));
}

StagedExport::~StagedExport() {
  if (folder_fd_ < 0) return;
  if (in_place_) undo();
  if (!keep_staging_) staging_.remove(folder_fd_, folder_);
  ::close(folder_fd_);
}

Result<CsvTableFile> StagedExport::start(const std::filesystem::path& name) {
  // A folder there is none of this program's files: it fails the export, as
  // writing the file in its place would, rather than go with the old export.
  struct stat info {};
  if (::fstatat(folder_fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(info.st_mode)) {
    return fail(PipelineError::csv(CsvError::from_io(IoError::from_errno(EISDIR, folder_ / name))));
  }
  // Into the staging folder held open since it was checked, never by its path.
  return CsvTableFile::create(OpenFolder{staging_.new_fd(), folder_ / kExportStagingName / "new"},
                              name.native());
}

Status StagedExport::add(CsvTableFile file) {
  const std::string name = file.final_path().filename().native();
  CORVANE_TRY(file.finish());
  // A file added again goes in place after the others, as if written last.
  std::erase(names_, name);
  names_.push_back(name);
  return {};
}

Status StagedExport::put_file_in_place(const std::string& name) {
  const char* const entry = name.c_str();
  const int new_fd = staging_.new_fd();
  const int old_fd = staging_.old_fd();
  const auto failed = [&](int code) { return fail(io_error(code, folder_ / name)); };
  // A file put under the name meanwhile is kept aside and put back like an old one.
  for (int tries = 0; tries < 3; ++tries) {
    // The old file stays under its name until the new one replaces it.
    if (::linkat(folder_fd_, entry, old_fd, entry, 0) == 0) {
      if (::renameat(new_fd, entry, folder_fd_, entry) != 0) return failed(errno);
      return {};
    }
    if (errno == ENOENT) {
      if (::renameat2(new_fd, entry, folder_fd_, entry, RENAME_NOREPLACE) == 0) return {};
      if (errno == EEXIST) continue;
      if (errno != EINVAL) return failed(errno);
      // A file system that cannot refuse to replace.
      if (::renameat(new_fd, entry, folder_fd_, entry) != 0) return failed(errno);
      return {};
    }
    // Not to be linked (another user's file, under the system's protected hard
    // links): the old file is set aside instead, for the moment of the rename.
    const int link_error = errno;
    struct stat info {};
    if (::fstatat(folder_fd_, entry, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return failed(errno);
    }
    if (S_ISDIR(info.st_mode)) return failed(link_error);
    if (::renameat(folder_fd_, entry, old_fd, entry) != 0) {
      if (errno == ENOENT) continue;
      return failed(errno);
    }
    if (::renameat(new_fd, entry, folder_fd_, entry) != 0) return failed(errno);
    return {};
  }
  return failed(EEXIST);
}

Status StagedExport::put_in_place() {
  std::vector<JournalEntry> entries;
  entries.reserve(names_.size());
  for (const std::string& name : names_) {
    struct stat info {};
    if (::fstatat(staging_.new_fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return fail(io_error(errno, folder_ / name));
    }
    entries.push_back({name, info.st_ino});
  }
  CORVANE_TRY(write_export_journal(folder_fd_, staging_, folder_, entries));
  in_place_ = true;
  for (const std::string& name : names_) {
    if (auto done = put_file_in_place(name); !done) {
      undo();
      return done;
    }
  }
  return {};
}

Status StagedExport::commit() {
  if (!in_place_) return fail(io_error(EINVAL, folder_ / kExportJournalName));
  if (::unlinkat(folder_fd_, std::string(kExportJournalName).c_str(), 0) != 0) {
    const int code = errno;
    undo();
    return fail(io_error(code, folder_ / kExportJournalName));
  }
  in_place_ = false;
  return {};
}

void StagedExport::undo() {
  in_place_ = false;
  // The staging folder, the old files in it, goes with the journal.
  staging_ = OpenStaging();
  if (auto undone = undo_unfinished_export(folder_fd_, folder_); !undone) {
    // The journal and the old files stay for the next run to put back.
    keep_staging_ = true;
    log_warn(
        "{}: the safe-export folder could not be put back as it was ({}); the next run with "
        "this safe-export folder puts it back",
        shown_path(folder_), pipeline_error_log_fmt(undone.error()));
  }
}

}  // namespace corvane

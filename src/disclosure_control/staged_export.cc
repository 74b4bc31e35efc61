#include "disclosure_control/staged_export.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/atomic_file.h"
#include "common/folder_entries.h"
#include "common/logging.h"
#include "common/path_text.h"
#include "common/remove_tree.h"
#include "disclosure_control/export_journal.h"
#include "disclosure_control/output_tables.h"

namespace corvane {
namespace {

// Earlier versions built the new export in a folder ".{name}.export-{pid}"
// beside the safe-export folder; what their killed runs left there goes.
constexpr std::string_view kBesideMark = ".export-";

bool is_export_beside(std::string_view entry, const std::string& name) {
  const std::string prefix = fmt::format(".{}{}", name, kBesideMark);
  if (!entry.starts_with(prefix) || entry.size() == prefix.size()) return false;
  return entry.substr(prefix.size()).find_first_not_of("0123456789") == std::string_view::npos;
}

// Removes those folders beside `folder` that no run holds.
void remove_exports_beside(const std::filesystem::path& folder) {
  const std::filesystem::path parent = folder.parent_path();
  const int parent_fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd < 0) return;
  if (const auto names = folder_entries_at(parent_fd)) {
    for (const std::string& entry : *names) {
      if (!is_export_beside(entry, folder.filename().native())) continue;
      auto lock = FolderLock::acquire(parent / entry, "folder");
      if (!lock) continue;
      if (const int code = remove_tree_at(parent_fd, entry)) {
        log_warn("{}: an earlier run's unfinished export could not be removed: {}",
                 shown_path(parent / entry), std::strerror(code));
      }
    }
  }
  ::close(parent_fd);
}

PipelineError io_error(int code, const std::filesystem::path& path) {
  return PipelineError::io(IoError::from_errno(code != 0 ? code : EIO, path));
}

PipelineError replaced_error(const std::filesystem::path& folder) {
  return PipelineError::io(IoError::other(
      "Other",
      fmt::format("the safe-export folder {} was replaced during the run", path_text(folder))));
}

// Makes the staging folder and its two parts, owner-only: the files in them get
// the folder's default access list all the same.
int make_staging_folder(int folder_fd) {
  for (const std::string& name : {std::string(kExportStagingName), export_staging_entry("new"),
                                  export_staging_entry("old")}) {
    if (::mkdirat(folder_fd, name.c_str(), 0700) != 0) return errno;
  }
  return 0;
}

}  // namespace

StagedExport::StagedExport(StagedExport&& other) noexcept
    : folder_fd_(std::exchange(other.folder_fd_, -1)),
      folder_(std::move(other.folder_)),
      names_(std::move(other.names_)),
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
  if (auto undone = undo_unfinished_export(folder_fd, safe_export_dir); !undone) {
    ::close(folder_fd);
    return fail(std::move(undone.error()));
  }
  StagedExport staged(folder_fd, safe_export_dir);

  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(safe_export_dir, error);
  if (!error) remove_exports_beside(resolved);
  // Left by versions that wrote each copy under a hidden name in the folder.
  remove_stale_temporaries(safe_export_dir,
                           [](std::string_view name) { return has_csv_extension(name); });
  if (const int code = make_staging_folder(folder_fd)) {
    staged.keep_staging_ = code == EEXIST;  // not ours to remove: undo could not
    return fail(io_error(code, safe_export_dir / kExportStagingName));
  }
  return staged;
}

StagedExport::~StagedExport() {
  if (folder_fd_ < 0) return;
  if (!keep_staging_) remove_export_staging(folder_fd_, folder_);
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
  return CsvTableFile::create(folder_ / kExportStagingName / "new" / name);
}

Status StagedExport::add(CsvTableFile file) {
  const std::string name = file.final_path().filename().native();
  CORVANE_TRY(file.finish());
  // A file added again goes in place after the others, as if written last.
  std::erase(names_, name);
  names_.push_back(name);
  return {};
}

Status StagedExport::put_in_place(const std::string& name) {
  const std::string staged = export_staging_entry("new", name);
  const std::string kept = export_staging_entry("old", name);
  const auto failed = [&](int code) { return fail(io_error(code, folder_ / name)); };
  // A file put under the name meanwhile is kept aside and put back like an old one.
  for (int tries = 0; tries < 3; ++tries) {
    // The old file stays under its name until the new one replaces it.
    if (::linkat(folder_fd_, name.c_str(), folder_fd_, kept.c_str(), 0) == 0) {
      if (::renameat(folder_fd_, staged.c_str(), folder_fd_, name.c_str()) != 0) {
        return failed(errno);
      }
      return {};
    }
    if (errno == ENOENT) {
      if (::renameat2(folder_fd_, staged.c_str(), folder_fd_, name.c_str(), RENAME_NOREPLACE) ==
          0) {
        return {};
      }
      if (errno == EEXIST) continue;
      if (errno != EINVAL) return failed(errno);
      // A file system that cannot refuse to replace.
      if (::renameat(folder_fd_, staged.c_str(), folder_fd_, name.c_str()) != 0) {
        return failed(errno);
      }
      return {};
    }
    // Not to be linked (another user's file, under the system's protected hard
    // links): the old file is set aside instead, for the moment of the rename.
    const int link_error = errno;
    struct stat info {};
    if (::fstatat(folder_fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return failed(errno);
    }
    if (S_ISDIR(info.st_mode)) return failed(link_error);
    if (::renameat(folder_fd_, name.c_str(), folder_fd_, kept.c_str()) != 0) {
      if (errno == ENOENT) continue;
      return failed(errno);
    }
    if (::renameat(folder_fd_, staged.c_str(), folder_fd_, name.c_str()) != 0) {
      return failed(errno);
    }
    return {};
  }
  return failed(EEXIST);
}

Status StagedExport::commit() {
  std::vector<JournalEntry> entries;
  entries.reserve(names_.size());
  for (const std::string& name : names_) {
    struct stat info {};
    if (::fstatat(folder_fd_, export_staging_entry("new", name).c_str(), &info,
                  AT_SYMLINK_NOFOLLOW) != 0) {
      return fail(io_error(errno, folder_ / name));
    }
    entries.push_back({name, info.st_ino});
  }
  CORVANE_TRY(write_export_journal(folder_fd_, folder_, entries));
  Status done;
  for (const std::string& name : names_) {
    done = put_in_place(name);
    if (!done) break;
  }
  if (done && ::unlinkat(folder_fd_, std::string(kExportJournalName).c_str(), 0) != 0) {
    done = fail(io_error(errno, folder_ / kExportJournalName));
  }
  if (done) return {};
  if (auto undone = undo_unfinished_export(folder_fd_, folder_); !undone) {
    // The journal and the old files stay for the next run to put back.
    keep_staging_ = true;
    log_warn(
        "{}: the safe-export folder could not be put back as it was ({}); the next run with "
        "this safe-export folder puts it back",
        shown_path(folder_), pipeline_error_log_fmt(undone.error()));
  }
  return done;
}

}  // namespace corvane

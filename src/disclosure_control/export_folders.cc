#include "disclosure_control/export_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "common/claim_folder.h"
#include "common/path_text.h"

namespace corvane {
namespace {

PipelineError errno_error(int code, const std::filesystem::path& path) {
  return PipelineError::io(IoError::from_errno(code != 0 ? code : EIO, path));
}

struct FolderId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FolderId&) const = default;
};

FolderId id_of(const struct stat& info) { return {info.st_dev, info.st_ino}; }

// A folder that may not exist yet: its nearest existing ancestor (links
// resolved) and the names of the missing folders below it, outermost first.
struct PlacedFolder {
  std::filesystem::path existing;
  std::vector<std::string> missing;
};

Result<PlacedFolder> place(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::absolute(path, error);
  if (!error) resolved = std::filesystem::weakly_canonical(resolved, error);
  if (error) return fail(errno_error(error.value(), path));
  resolved = resolved.lexically_normal();

  PlacedFolder placed;
  std::vector<std::string> components;
  for (const auto& part : resolved.relative_path()) {
    if (!part.empty() && part != ".") components.push_back(part.native());
  }
  placed.existing = resolved.root_path();
  std::size_t i = 0;
  for (; i < components.size(); ++i) {
    struct stat info {};
    const std::filesystem::path next = placed.existing / components[i];
    if (::stat(next.c_str(), &info) != 0) {
      // A file on the way (ENOTDIR) means nothing below it exists either.
      if (errno != ENOENT && errno != ENOTDIR) return fail(errno_error(errno, next));
      break;
    }
    placed.existing = next;
  }
  placed.missing.assign(components.begin() + static_cast<std::ptrdiff_t>(i), components.end());
  return placed;
}

// Whether `folder` or any folder above it, up to the root, is `wanted`. The walk
// goes by "..", so it follows the mounts as they are, not the path's text.
Result<bool> on_the_way_up(const std::filesystem::path& folder, FolderId wanted) {
  int fd = ::open(folder.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return fail(errno_error(errno, folder));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode)) {
    // A file where a folder should be holds nothing; its folder is the start.
    ::close(fd);
    fd = ::open(folder.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fstat(fd, &info) != 0) {
      const int code = errno;
      if (fd >= 0) ::close(fd);
      return fail(errno_error(code, folder.parent_path()));
    }
  }
  while (true) {
    if (id_of(info) == wanted) {
      ::close(fd);
      return true;
    }
    const int parent = ::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    struct stat parent_info {};
    if (parent < 0 || ::fstat(parent, &parent_info) != 0) {
      const int code = errno;
      if (parent >= 0) ::close(parent);
      return fail(errno_error(code, folder));
    }
    fd = parent;
    if (id_of(parent_info) == id_of(info)) break;  // the root is its own parent
    info = parent_info;
  }
  ::close(fd);
  return false;
}

Result<FolderId> folder_id(const std::filesystem::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return fail(errno_error(errno, folder));
  return id_of(info);
}

Result<bool> safe_holds_output(const std::filesystem::path& output_dir,
                               const std::filesystem::path& safe_export_dir) {
  CORVANE_ASSIGN_OR_RETURN(const PlacedFolder output, place(output_dir));
  CORVANE_ASSIGN_OR_RETURN(const PlacedFolder safe, place(safe_export_dir));
  CORVANE_ASSIGN_OR_RETURN(const FolderId safe_base, folder_id(safe.existing));
  if (safe.missing.empty()) return on_the_way_up(output.existing, safe_base);
  // A safe folder still to be created can only hold the output folder when the
  // output folder's path runs through the same missing names below the same
  // existing folder.
  CORVANE_ASSIGN_OR_RETURN(const FolderId output_base, folder_id(output.existing));
  return output_base == safe_base && output.missing.size() >= safe.missing.size() &&
         std::equal(safe.missing.begin(), safe.missing.end(), output.missing.begin());
}

// Whether `folder` is where a mount is attached: a bind mount of a folder of the
// same file system has the same device as its parent, but a rename cannot
// cross it either.
bool is_mount_root(const std::filesystem::path& folder) {
  struct statx info {};
  if (::statx(AT_FDCWD, folder.c_str(), 0, STATX_BASIC_STATS, &info) != 0) return false;
  return (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// Whether `inner` lies below `outer`, by their resolved paths.
bool lies_below(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  std::error_code error;
  const auto resolved = [&](const std::filesystem::path& path) {
    return std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error)
        .lexically_normal();
  };
  const std::filesystem::path relative = resolved(inner).lexically_relative(resolved(outer));
  return !error && !relative.empty() && *relative.begin() != ".." && relative != ".";
}

}  // namespace

Status check_export_folders(const std::filesystem::path& output_dir,
                            const std::filesystem::path& safe_export_dir) {
  CORVANE_ASSIGN_OR_RETURN(const bool holds_output, safe_holds_output(output_dir, safe_export_dir));
  if (holds_output) {
    return fail(PipelineError::invalid_argument(fmt::format(
        "safe export folder {} is the output folder {} or contains it; choose a folder that is "
        "neither the output folder nor one of the folders above it, nor a link to either",
        path_text(safe_export_dir), path_text(output_dir))));
  }
  return {};
}

Status check_export_replaceable(const std::filesystem::path& safe_export_dir) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::canonical(safe_export_dir, error);
  if (error) return fail(errno_error(error.value(), safe_export_dir));
  const std::filesystem::path parent = folder.parent_path();
  struct stat own {};
  struct stat above {};
  if (::stat(folder.c_str(), &own) != 0) return fail(errno_error(errno, safe_export_dir));
  if (::stat(parent.c_str(), &above) != 0) return fail(errno_error(errno, parent));
  const auto refused = [&](std::string_view why) {
    return fail(PipelineError::invalid_argument(fmt::format(
        "safe export folder {} {}: each run builds its export in a new folder beside it and puts "
        "that in its place in one step",
        path_text(safe_export_dir), why)));
  };
  if (own.st_dev != above.st_dev || folder == parent || is_mount_root(folder)) {
    return refused("is a mount point; choose a folder below it");
  }
  if (::geteuid() != 0 && own.st_uid != ::geteuid()) {
    return refused("belongs to another user, whose folder the new one could not be");
  }
  if (::faccessat(AT_FDCWD, parent.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return refused(fmt::format("lies in {}, which this user cannot write", path_text(parent)));
  }
  return {};
}

Result<FolderLock> create_and_lock_safe_export_dir(const std::filesystem::path& safe_export_dir) {
  CORVANE_ASSIGN_OR_RETURN(FolderLock lock,
                           create_and_lock_folder(safe_export_dir, "safe-export folder"));
  CORVANE_TRY(check_export_replaceable(safe_export_dir));
  return lock;
}

Result<std::optional<FolderLock>> lock_safe_export_dir(const FolderSettings& folders,
                                                       const DisclosureSettings& disclosure) {
  if (!disclosure.apply) return std::optional<FolderLock>();
  // Said plainly before the folders are compared, which would stop at the link.
  CORVANE_TRY(check_no_broken_link(folders.output_dir, "output folder"));
  CORVANE_TRY(check_no_broken_link(folders.safe_export_dir, "safe-export folder"));
  CORVANE_TRY(check_export_folders(folders.output_dir, folders.safe_export_dir));
  // A folder that exists is locked before anything is made, so a run refused
  // here leaves every folder as it found it.
  CORVANE_ASSIGN_OR_RETURN(std::optional<FolderLock> present,
                           lock_folder_if_present(folders.safe_export_dir, "safe-export folder"));
  if (present) {
    CORVANE_TRY(check_export_replaceable(folders.safe_export_dir));
    return present;
  }
  auto lock = create_and_lock_safe_export_dir(folders.safe_export_dir);
  if (!lock) {
    // A safe folder below an output folder that cannot be made cannot be made
    // either: the first stage names the output folder, which is what the user
    // must change.
    std::error_code ignored;
    if (lies_below(folders.safe_export_dir, folders.output_dir) &&
        !std::filesystem::is_directory(folders.output_dir, ignored)) {
      return std::optional<FolderLock>();
    }
    return fail(std::move(lock.error()));
  }
  return std::optional<FolderLock>(std::move(*lock));
}

}  // namespace corvane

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

}  // namespace corvane

#include "common/claim_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ranges>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "common/path_text.h"
#include "platform/file/open_regular_file.h"

namespace corvane {
namespace {

// The folders on the way to `dir` that do not exist yet, outermost first.
std::vector<std::filesystem::path> missing_folders(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> missing;
  std::filesystem::path at = dir;
  while (!at.empty()) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) == 0 || errno != ENOENT) break;
    missing.push_back(at);
    const std::filesystem::path parent = at.parent_path();
    if (parent == at) break;
    at = parent;
  }
  std::ranges::reverse(missing);
  return missing;
}

}  // namespace

Result<std::optional<FolderLock>> lock_folder_if_present(const std::filesystem::path& dir,
                                                         std::string_view role) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  CORVANE_ASSIGN_OR_RETURN(FolderLock lock, FolderLock::acquire(dir, role));
  return std::optional<FolderLock>(std::move(lock));
}

Status check_no_broken_link(const std::filesystem::path& dir, std::string_view role) {
  std::filesystem::path at;
  for (const auto& part : dir) {
    at /= part;
    if (part.empty() || part == "." || part == ".." || part == at.root_path()) continue;
    const auto link = platform::broken_link(at);
    if (!link) continue;
    const std::string what = "is a " + platform::describe_refusal(*link);
    const std::string text = at == dir ? fmt::format("the {} {} {}", role, path_text(dir), what)
                                       : fmt::format("the {} {} cannot be made: {} {}", role,
                                                     path_text(dir), path_text(at), what);
    return fail(PipelineError::io(IoError::from_reader(link->os_error, text)));
  }
  return {};
}

Result<FolderLock> create_and_lock_folder(const std::filesystem::path& dir, std::string_view role) {
  CORVANE_TRY(check_no_broken_link(dir, role));
  const std::vector<std::filesystem::path> made = missing_folders(dir);
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    // The filesystem library reports POSIX errors with their errno values.
    const int code = error.value() != 0 ? error.value() : EIO;
    return fail(PipelineError::io(IoError::from_errno(code, dir)));
  }
  auto lock = FolderLock::acquire(dir, role);
  if (!lock) {
    // Another run made and locked the same folder at the same moment; whatever
    // it has put there already keeps its folders.
    for (const auto& folder : made | std::views::reverse) ::rmdir(folder.c_str());
  }
  return lock;
}

}  // namespace corvane

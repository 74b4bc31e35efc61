#include "common/claim_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ranges>
#include <vector>

#include <fmt/format.h>

#include "common/path_text.h"
#include "platform/file/open_regular_file.h"

namespace corvane {
namespace {

// Each removal that can undo a claim is by a run that was refused, which
// removes a folder once; the tries outlast any number of such runs started
// together in practice, and end a run that never gets its folder.
constexpr int kClaimTries = 64;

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

// Makes the missing folders on the way to `dir`, one mkdir each, and notes in
// `made` those this process's own mkdir made; a folder another run made at the
// same moment is not noted. Returns the errno of a failure, ENOENT when a
// folder on the way was removed meanwhile.
int make_missing_folders(const std::filesystem::path& dir, std::vector<MadeFolder>& made) {
  for (const std::filesystem::path& folder : missing_folders(dir)) {
    if (::mkdir(folder.c_str(), 0777) != 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0) made.push_back({folder, info.st_dev, info.st_ino});
  }
  return 0;
}

// Removes the made folder when it is still at its path; the caller holds its lock.
void remove_locked(const MadeFolder& folder) {
  struct stat named {};
  if (::lstat(folder.path.c_str(), &named) != 0) return;
  if (named.st_dev != folder.device || named.st_ino != folder.inode) return;
  // Fails, and the folder stays, when anything was put in it.
  ::rmdir(folder.path.c_str());
}

}  // namespace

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

void remove_made_folders(const std::vector<MadeFolder>& made, int held) {
  struct stat held_info {};
  if (held >= 0 && ::fstat(held, &held_info) != 0) held = -1;
  for (const MadeFolder& folder : made | std::views::reverse) {
    if (held >= 0 && held_info.st_dev == folder.device && held_info.st_ino == folder.inode) {
      remove_locked(folder);
      continue;
    }
    const int fd = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    // Another run's lock: the folder is in use and stays.
    if (::fstat(fd, &info) == 0 && info.st_dev == folder.device && info.st_ino == folder.inode &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      remove_locked(folder);
    }
    ::close(fd);
  }
}

Result<FolderClaim> claim_folder(const std::filesystem::path& dir, std::string_view role) {
  CORVANE_TRY(check_no_broken_link(dir, role));
  std::vector<MadeFolder> made;
  for (int attempt = 0; attempt < kClaimTries; ++attempt) {
    const int code = make_missing_folders(dir, made);
    if (code == ENOENT) continue;  // a folder on the way was taken back meanwhile
    if (code != 0) {
      remove_made_folders(made);
      return fail(PipelineError::io(IoError::from_errno(code, dir)));
    }
    auto tried = FolderLock::try_acquire(dir);
    if (!tried) {
      remove_made_folders(made);
      return fail(std::move(tried.error()));
    }
    if (tried->lock) return FolderClaim{std::move(*tried->lock), std::move(made)};
    if (tried->refusal == LockRefusal::kBusy) {
      remove_made_folders(made);
      return fail(folder_in_use_error(role, dir));
    }
    // Taken back by a refused run between the mkdir and the lock: make it again.
  }
  remove_made_folders(made);
  return fail(folder_in_use_error(role, dir));
}

Result<FolderLock> create_and_lock_folder(const std::filesystem::path& dir, std::string_view role) {
  CORVANE_ASSIGN_OR_RETURN(FolderClaim claim, claim_folder(dir, role));
  return std::move(claim.lock);
}

void give_up_claim(FolderClaim claim) {
  remove_made_folders(claim.made, claim.lock.fd());
  // The lock goes with `claim`, after the folders are gone.
}

}  // namespace corvane

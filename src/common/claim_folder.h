#pragma once
// Claiming a folder for a run: made where it is missing and locked (FolderLock)
// before anything is written into it. Runs started together may make and lock
// the same folder at once; each then either holds it alone or is refused, and a
// refused run takes back only the folders it made itself that no run holds.

#include <sys/types.h>

#include <filesystem>
#include <string_view>
#include <vector>

#include "common/folder_lock.h"
#include "common/pipeline_error.h"

namespace corvane {

// A folder this run's own mkdir made, known by device and inode, so that one
// another run made in its place after a removal is never taken for it.
struct MadeFolder {
  std::filesystem::path path;
  dev_t device = 0;
  ino_t inode = 0;
};

// A folder locked for this run and the folders made on the way to it.
struct FolderClaim {
  FolderLock lock;
  std::vector<MadeFolder> made;  // outermost first
};

// Io naming the symbolic link on the way to `dir` (or `dir` itself) that leads
// nowhere or round a loop, with where it leads: the folder cannot be made, and
// the system's "File exists" would hide why.
[[nodiscard]] Status check_no_broken_link(const std::filesystem::path& dir, std::string_view role);

// Makes `dir` with every missing parent (an existing folder is fine) and locks
// it. A folder removed while it was being made or locked is made again. When
// the lock is refused, the folders made here are taken back
// (remove_made_folders) and the error is Io "ResourceBusy" naming the folder.
// Other errors: Io when the folder cannot be made (a symbolic link on the way
// that leads nowhere or round a loop is named, with where it leads), opened or
// locked.
[[nodiscard]] Result<FolderClaim> claim_folder(const std::filesystem::path& dir,
                                               std::string_view role);

// claim_folder, keeping only the lock.
[[nodiscard]] Result<FolderLock> create_and_lock_folder(const std::filesystem::path& dir,
                                                        std::string_view role);

// Gives up a claim: releases its lock and removes, innermost first, each folder
// it made that is still the one made, empty, and held by no other run (each is
// locked while it is removed, so no run can take it meanwhile).
void give_up_claim(FolderClaim claim);

// Removes, innermost first, each folder of `made` that is still the one made,
// empty, and held by no run. `held`, when not negative, is an open folder this
// process holds the lock of: that folder is removed without locking it again.
void remove_made_folders(const std::vector<MadeFolder>& made, int held = -1);

}  // namespace corvane

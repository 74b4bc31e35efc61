#pragma once
// Claiming a folder for a run: locked (FolderLock) before anything is written,
// and, when it must be made first, made only as far as the lock then holds.

#include <filesystem>
#include <optional>
#include <string_view>

#include "common/folder_lock.h"
#include "common/pipeline_error.h"

namespace corvane {

// Locks `dir` when it is a folder already; nothing when it does not exist yet
// (or is no folder: the step that makes it reports that). Creates nothing.
// Errors as FolderLock::acquire.
[[nodiscard]] Result<std::optional<FolderLock>> lock_folder_if_present(
    const std::filesystem::path& dir, std::string_view role);

// Io naming the symbolic link on the way to `dir` (or `dir` itself) that leads
// nowhere or round a loop, with where it leads: the folder cannot be made, and
// the system's "File exists" would hide why.
[[nodiscard]] Status check_no_broken_link(const std::filesystem::path& dir, std::string_view role);

// Makes `dir` with every missing parent (an existing folder is fine) and locks
// it. When the lock is refused, the folders made here are removed again, so a
// refused run leaves the file system as it found it. Errors: Io when the folder
// cannot be made (a symbolic link on the way that leads nowhere or round a loop
// is named, with where it leads), and those of FolderLock::acquire.
[[nodiscard]] Result<FolderLock> create_and_lock_folder(const std::filesystem::path& dir,
                                                        std::string_view role);

}  // namespace corvane

#pragma once
// What an earlier run left in the safe-export folder stays when the folder is
// replaced whole: every entry the new export does not write under its name is
// carried into the new folder.

#include <filesystem>

#include <sys/stat.h>

#include "common/pipeline_error.h"

namespace corvane {

// Puts into the open folder `to_fd` every entry of the open folder `from_fd`
// (whose path is `from_path`, for errors) that `to_fd` holds no entry of the same
// name for. A file, a link or any other entry that is not a folder becomes a hard
// link to the same file, so nothing is copied and its owner, mode and times stay;
// a regular file that cannot be linked is copied with its mode and times. A
// folder is made anew with its mode, owner and group, and its entries carried the
// same way. Errors: Io naming the entry that could be neither linked nor copied,
// or the folder that could not be listed or made.
[[nodiscard]] Status carry_over_entries(int from_fd, int to_fd,
                                        const std::filesystem::path& from_path);

// Gives the open folder `to_fd` what decides who may use the open folder
// `from_fd`: its owner and group, its access control lists and user attributes,
// and its mode (the permission bits, setgid and sticky bits). Failure: the errno.
[[nodiscard]] int take_folder_attributes(int from_fd, int to_fd);

}  // namespace corvane

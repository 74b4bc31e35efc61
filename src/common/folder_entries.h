#pragma once
// The names in an open folder, "." and ".." left out, in the order the system
// lists them.

#include <expected>
#include <string>
#include <vector>

namespace corvane {

// The folder `dir_fd` stays open and its own read position untouched. Failure:
// the errno of the listing.
[[nodiscard]] std::expected<std::vector<std::string>, int> folder_entries_at(int dir_fd);

}  // namespace corvane

#pragma once
// Removes a folder the program made, with everything in it, without following
// a symbolic link anywhere below it: a link is removed, never what it names.

#include <string>

namespace corvane {

// Removes the entry `name` of the open folder `parent_fd` and, when it is a
// folder, all that lies below it. Returns 0, or the errno of the first entry
// that could not be removed (the rest is still removed where it can be).
int remove_tree_at(int parent_fd, const std::string& name);

}  // namespace corvane

#pragma once
// Removes a folder the program made, with everything in it, without following
// a symbolic link anywhere below it (a link is removed, never what it names)
// and without entering another file system mounted below it.

#include <string>

namespace corvane {

// Removes the entry `name` of the open folder `parent_fd` and, when it is a
// folder on the parent's file system, all that lies below it. Returns 0, or
// the errno of the first entry that could not be removed (EXDEV for a folder
// on another file system, which is left whole); the rest is still removed
// where it can be.
int remove_tree_at(int parent_fd, const std::string& name);

// Removes all that lies below the open folder `folder_fd`, as remove_tree_at
// does, leaving the folder itself. Returns 0 or the errno of the first failure.
int remove_folder_contents(int folder_fd);

}  // namespace corvane

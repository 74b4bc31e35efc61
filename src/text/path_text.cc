/*
 * Converts a path's native bytes to UTF-8 text for display, with invalid sequences replaced.
 */
#include "text/path_text.h"

#include "text/utf8.h"

namespace corvane {

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

}  // namespace corvane

/*
 * Turns paths into the text the program prints, first as lossy UTF-8, then escaped for output
 * lines.
 */
#include "common/path_text.h"

#include "common/debug_quote.h"
#include "platform/text/utf8.h"

namespace corvane {

std::string path_text(const std::filesystem::path& path) {
  return platform::utf8_lossy(path.native());
}

std::string shown_path(const std::filesystem::path& path) { return debug_escaped(path_text(path)); }

}  // namespace corvane

#include "common/path_text.h"

#include "platform/text/utf8.h"

namespace corvane {

std::string path_text(const std::filesystem::path& path) {
  return platform::utf8_lossy(path.native());
}

}  // namespace corvane

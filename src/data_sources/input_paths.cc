#include "data_sources/input_paths.h"

#include <sys/stat.h>

#include "common/path_text.h"

namespace corvane {

Result<std::optional<std::filesystem::path>> resolve_input_path(
    const std::filesystem::path& input_dir, std::string_view file_name, bool required) {
  std::filesystem::path candidate = input_dir / file_name;
  // The entry itself: a link that leads nowhere names a file the run cannot
  // reach, which opening it refuses by name, rather than an absent input. Any
  // other failure (absent, no permission on the folder) counts as absent.
  struct stat metadata {};
  if (::lstat(candidate.c_str(), &metadata) == 0) return std::optional(std::move(candidate));
  if (required) return fail(PipelineError::missing_input("Tried: " + path_text(candidate)));
  return std::optional<std::filesystem::path>();
}

}  // namespace corvane

#include "data_sources/input_paths.h"

#include <sys/stat.h>

#include "common/path_text.h"

namespace corvane {

Result<std::optional<std::filesystem::path>> resolve_input_path(
    const std::filesystem::path& input_dir, std::string_view file_name, bool required) {
  std::filesystem::path candidate = input_dir / file_name;
  // Any stat failure (absent, dangling link, no permission) counts as absent.
  struct stat metadata {};
  if (::stat(candidate.c_str(), &metadata) == 0) return std::optional(std::move(candidate));
  if (required) return fail(PipelineError::missing_input("Tried: " + path_text(candidate)));
  return std::optional<std::filesystem::path>();
}

}  // namespace corvane

/*
 * Finds an input file in the input folder by asking for the metadata of the entry itself with
 * lstat, so a symbolic link that leads nowhere still counts as present.
 */
#include "data_sources/input_paths.h"

#include <sys/stat.h>

#include "common/path_text.h"

namespace corvane {

bool input_present(const std::filesystem::path& path) {
  struct stat metadata {};
  return ::lstat(path.c_str(), &metadata) == 0;
}

Result<std::optional<std::filesystem::path>> resolve_input_path(
    const std::filesystem::path& input_dir, std::string_view file_name, bool required) {
  std::filesystem::path candidate = input_dir / file_name;
  if (input_present(candidate)) return std::optional(std::move(candidate));
  if (required) return fail(PipelineError::missing_input("Tried: " + path_text(candidate)));
  // An absent optional file gives a successful result holding no path.
  return std::optional<std::filesystem::path>();
}

}  // namespace corvane

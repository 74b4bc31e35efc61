#include "disclosure_control/export_folders.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "common/path_text.h"

namespace corvane {
namespace {

// The components of the resolved absolute path, without empty ones (a trailing
// separator) so that "out/" and "out" compare equal.
Result<std::vector<std::string>> resolved_components(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  std::filesystem::path resolved;
  if (!error) resolved = std::filesystem::weakly_canonical(absolute, error);
  if (error) {
    const int code = error.value() != 0 ? error.value() : EIO;
    return fail(PipelineError::io(IoError::from_errno(code, path)));
  }
  std::vector<std::string> components;
  for (const auto& part : resolved.lexically_normal()) {
    if (!part.empty() && part != ".") components.push_back(part.native());
  }
  return components;
}

}  // namespace

Status check_export_folders(const std::filesystem::path& output_dir,
                            const std::filesystem::path& safe_export_dir) {
  CORVANE_ASSIGN_OR_RETURN(const auto output, resolved_components(output_dir));
  CORVANE_ASSIGN_OR_RETURN(const auto safe, resolved_components(safe_export_dir));
  const bool holds_output =
      safe.size() <= output.size() && std::equal(safe.begin(), safe.end(), output.begin());
  if (holds_output) {
    return fail(PipelineError::invalid_argument(fmt::format(
        "safe export folder {} is the output folder {} or contains it; choose a folder outside "
        "the output folder's path",
        path_text(safe_export_dir), path_text(output_dir))));
  }
  return {};
}

}  // namespace corvane

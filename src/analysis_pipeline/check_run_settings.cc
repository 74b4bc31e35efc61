#include "analysis_pipeline/check_run_settings.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "common/logging.h"
#include "common/path_text.h"
#include "data_sources/input_files.h"
#include "platform/file/open_regular_file.h"

namespace corvane {
namespace {

// The first required input, the one a missing folder would be reported for.
constexpr std::string_view kFirstRequiredInput = input_files::kCohortBase;

Status check_input_folder(const std::filesystem::path& input_dir) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(input_dir, error);
  std::string problem;
  // "in1/" names the link "in1" too, though lstat() would follow it.
  const std::filesystem::path named =
      input_dir.has_filename() ? input_dir : input_dir.parent_path();
  if (const auto link = platform::broken_link(named)) {
    // A link that leads nowhere is no absent folder: say where it leads and why.
    problem = "is a " + platform::describe_refusal(*link);
  } else if (status.type() == std::filesystem::file_type::not_found || error.value() == ENOTDIR) {
    problem = "does not exist";
  } else if (error) {
    problem = fmt::format("cannot be read: {}", std::strerror(error.value()));
  } else if (status.type() != std::filesystem::file_type::directory) {
    problem = "is not a folder";
  } else {
    return {};
  }
  return fail(PipelineError::missing_input(fmt::format("Tried: {} (the input folder {} {})",
                                                       path_text(input_dir / kFirstRequiredInput),
                                                       path_text(input_dir), problem)));
}

Status check_year_bounds(const RunConfig& config) {
  if (config.window.min_year && config.window.max_year &&
      *config.window.min_year > *config.window.max_year) {
    return fail(PipelineError::invalid_argument(
        fmt::format("--min-year {} is above --max-year {}: no year could remain",
                    *config.window.min_year, *config.window.max_year)));
  }
  return {};
}

// A cell is masked when 0 < value < minimum, so 0 masks nothing and 1 no whole count.
void warn_about_disclosure_minimum(const RunConfig& config) {
  if (!config.disclosure.apply) return;
  if (config.disclosure.min_cell == 0) {
    log_warn(
        "--disclosure-min-cell 0 masks nothing: only values above 0 and below the minimum "
        "are masked");
  } else if (config.disclosure.min_cell == 1) {
    log_warn(
        "--disclosure-min-cell 1 masks no whole count: only values above 0 and below the "
        "minimum are masked");
  }
}

}  // namespace

Status check_run_settings(const RunConfig& config) {
  Status checked = check_input_folder(config.folders.input_dir);
  if (checked) checked = check_year_bounds(config);
  if (!checked) {
    log_error("run settings refused before any stage: {}", pipeline_error_log_fmt(checked.error()));
    return checked;
  }
  warn_about_disclosure_minimum(config);
  return {};
}

}  // namespace corvane

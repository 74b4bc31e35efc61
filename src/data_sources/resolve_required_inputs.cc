/*
 * Looks up the two required inputs of the input folder, cohort first, and returns both paths or
 * the first lookup's error.
 */
#include "data_sources/resolve_required_inputs.h"

#include "data_sources/input_files.h"
#include "data_sources/input_paths.h"

namespace corvane {

Result<RequiredInputs> resolve_required_inputs(const std::filesystem::path& input_dir) {
  CORVANE_ASSIGN_OR_RETURN(auto cohort_base,
                           resolve_input_path(input_dir, input_files::kCohortBase, true));
  CORVANE_ASSIGN_OR_RETURN(auto scd_results,
                           resolve_input_path(input_dir, input_files::kScdResults, true));
  return RequiredInputs{std::move(*cohort_base), std::move(*scd_results)};
}

}  // namespace corvane

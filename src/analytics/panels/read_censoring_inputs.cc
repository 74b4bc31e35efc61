#include "analytics/panels/read_censoring_inputs.h"

#include "analytics/panels/combine_censoring.h"

namespace corvane {

Result<CensoringMap> read_censoring_inputs(
    const std::filesystem::path& /*input_dir*/,
    const std::optional<std::filesystem::path>& /*cohort_analysis_path*/) {
  // The file readers are wired in once the Arrow and table readers exist.
  return combine_censoring(CohortAnalysisDates{}, EmigrationDates{}, DeathDates{});
}

}  // namespace corvane

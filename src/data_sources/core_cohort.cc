/*
 * Returns an empty CoreCohortData and an empty person dimension, ignoring every argument and
 * reading no file.
 */
#include "data_sources/core_cohort.h"

namespace corvane {

Result<CoreCohortData> load_core_cohort_data(const std::filesystem::path& /*cohort_base*/,
                                             const std::filesystem::path& /*scd_results*/) {
  return CoreCohortData{};
}

std::vector<PersonRecord> build_person_dimension(const CoreCohortData& /*data*/) { return {}; }

}  // namespace corvane

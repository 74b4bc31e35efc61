#pragma once
// Stage 3: the kept rows of the cohort and exposure files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/pipeline_error.h"
#include "platform/calendar/date.h"

namespace corvane {

// One kept row of "cohort_base.arrow".
struct CohortBaseRow {
  std::string person_id;
  std::optional<std::string> municipality;
  std::optional<std::string> region;
  std::optional<std::string> family_id;
  std::optional<std::int32_t> sex;  // the code
  platform::Date reference_date;
  std::optional<platform::Date> birth_date;
};

// One kept row of "scd_results.arrow".
struct ScdResultRow {
  std::string person_id;
  std::optional<std::string> first_scd_chapter;
  std::optional<platform::Date> first_scd_date;
  bool is_scd = false;
};

// The kept rows of both files, each in file order.
struct CoreCohortData {
  std::vector<CohortBaseRow> cohort_base;
  std::vector<ScdResultRow> scd_results;
};

// Stage 3.
[[nodiscard]] Result<CoreCohortData> load_core_cohort_data(
    const std::filesystem::path& cohort_base, const std::filesystem::path& scd_results);

}  // namespace corvane

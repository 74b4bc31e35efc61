#pragma once
// Stage 3: the kept rows of the cohort and exposure files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "common/pipeline_error.h"
#include "data_sources/arrow_input.h"
#include "platform/calendar/date.h"

namespace corvane {

// One kept row of "cohort_base.arrow". The texts are views of the file's bytes
// (CoreCohortData keeps them), so a million rows copy no text.
struct CohortBaseRow {
  std::string_view person_id;
  std::optional<std::string_view> municipality;
  std::optional<std::string_view> region;
  std::optional<std::string_view> family_id;
  std::optional<std::int32_t> sex;  // the code
  platform::Date reference_date;
  std::optional<platform::Date> birth_date;
};

// One kept row of "scd_results.arrow"; texts as above.
struct ScdResultRow {
  std::string_view person_id;
  std::optional<std::string_view> first_scd_chapter;
  std::optional<platform::Date> first_scd_date;
  bool is_scd = false;
};

// The kept rows of both files, each in file order, and the record batches
// their texts point into. Moving the data keeps the bytes where they are.
struct CoreCohortData {
  std::vector<CohortBaseRow> cohort_base;
  std::vector<ScdResultRow> scd_results;
  std::vector<ArrowBatch> batches;
};

// Stage 3. The batches are read and their rows converted on all OpenMP
// threads; the rows, the counts and the errors are those of reading the cohort
// file and then the exposure file batch by batch.
[[nodiscard]] Result<CoreCohortData> load_core_cohort_data(
    const std::filesystem::path& cohort_base, const std::filesystem::path& scd_results);

}  // namespace corvane

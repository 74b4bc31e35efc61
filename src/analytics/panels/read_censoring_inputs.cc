#include "analytics/panels/read_censoring_inputs.h"

#include <string>
#include <vector>

#include "analytics/panels/censoring_records.h"
#include "analytics/panels/combine_censoring.h"
#include "data_sources/arrow_input.h"
#include "data_sources/input_paths.h"
#include "data_sources/table_reader.h"
#include "platform/calendar/iso_date.h"

namespace corvane {
namespace {

std::optional<platform::Date> parse_date(std::string_view text) {
  return platform::parse_iso_date(text);
}

// The table "{stem}.csv", else "{stem}.json", else no records.
[[nodiscard]] Result<std::vector<TextRow>> read_optional_table(
    const std::filesystem::path& input_dir, const std::string& stem) {
  CORVANE_ASSIGN_OR_RETURN(const auto csv, resolve_input_path(input_dir, stem + ".csv", false));
  CORVANE_ASSIGN_OR_RETURN(const auto json, resolve_input_path(input_dir, stem + ".json", false));
  return read_table_csv_or_json(csv, json);
}

// A row needs a person_id text; a later row of an id replaces the earlier one.
[[nodiscard]] Result<CohortAnalysisDates> read_cohort_analysis(
    const std::optional<std::filesystem::path>& path) {
  CohortAnalysisDates dates;
  if (!path) return dates;
  CORVANE_ASSIGN_OR_RETURN(const ArrowFile file, open_arrow_file(*path));
  const ArrowSchema& schema = file.schema();
  const auto person_id = find_column(schema, "person_id");
  const auto censor_date = find_column(schema, "censor_date");
  const auto death_date = find_column(schema, "death_date");
  const auto emigration_date = find_column(schema, "emigration_date");
  CORVANE_TRY(file.for_each_batch([&](const ArrowBatch& batch) {
    const StringColumn ids(batch, person_id);
    const DateColumn censors(batch, censor_date);
    const DateColumn deaths(batch, death_date);
    const DateColumn emigrations(batch, emigration_date);
    for (std::size_t row = 0; row < batch.row_count(); ++row) {
      const auto id = ids(row);
      if (!id) continue;
      dates.insert_or_assign(std::string(*id),
                             CensorDates{censors(row), deaths(row), emigrations(row)});
    }
  }));
  return dates;
}

}  // namespace

Result<CensoringMap> read_censoring_inputs(
    const std::filesystem::path& input_dir,
    const std::optional<std::filesystem::path>& cohort_analysis_path) {
  CORVANE_ASSIGN_OR_RETURN(const CohortAnalysisDates cohort_analysis,
                           read_cohort_analysis(cohort_analysis_path));
  CORVANE_ASSIGN_OR_RETURN(const std::vector<TextRow> vnds,
                           read_optional_table(input_dir, "vnds_person_summary"));
  CORVANE_ASSIGN_OR_RETURN(const std::vector<TextRow> dod,
                           read_optional_table(input_dir, "dod_deaths"));

  EmigrationDates emigrations;
  for (const TextRow& row : vnds) {
    add_emigration_record(emigrations,
                          VndsRecord{row.find("person_id"), row.find("last_emigration"),
                                     row.find("last_event_date"), row.find("last_event_type")},
                          parse_date);
  }
  DeathDates deaths;
  for (const TextRow& row : dod) {
    add_death_record(deaths, DodRecord{row.find("person_id"), row.find("death_date")}, parse_date);
  }
  return combine_censoring(cohort_analysis, emigrations, deaths);
}

}  // namespace corvane

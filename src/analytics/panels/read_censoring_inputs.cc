#include "analytics/panels/read_censoring_inputs.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/panels/censoring_records.h"
#include "analytics/panels/combine_censoring.h"
#include "common/logging.h"
#include "common/path_text.h"
#include "data_sources/arrow_input.h"
#include "data_sources/input_paths.h"
#include "data_sources/input_warnings.h"
#include "data_sources/table_reader.h"
#include "platform/calendar/iso_date.h"
#include "platform/text/white_space.h"

namespace corvane {
namespace {

std::optional<platform::Date> parse_date(std::string_view text) {
  return platform::parse_iso_date(text);
}

// WARN lines for the date columns of a censoring table whose texts, not blank,
// are no dates: the record rules treat them as missing.
void warn_unreadable_dates(std::string_view file, const std::vector<TextRow>& rows) {
  for (const std::string_view column : {"last_emigration", "last_event_date", "death_date"}) {
    ValueTally tally;
    for (const TextRow& row : rows) {
      const auto text = row.find(column);
      if (!text) continue;
      ++tally.values;
      const std::string_view trimmed = platform::trim_white_space(*text);
      if (!trimmed.empty() && !parse_date(trimmed)) ++tally.unusable;
    }
    warn_unusable_values(file, column, tally, "dates", "they count as missing");
  }
}

// The table "{stem}.csv", else "{stem}.json", else no records; none either (with
// a WARN line) when it lacks a column that `required` names.
[[nodiscard]] Result<std::vector<TextRow>> read_optional_table(
    const std::filesystem::path& input_dir, const std::string& stem,
    std::span<const std::string_view> required) {
  CORVANE_ASSIGN_OR_RETURN(const auto csv, resolve_input_path(input_dir, stem + ".csv", false));
  CORVANE_ASSIGN_OR_RETURN(const auto json, resolve_input_path(input_dir, stem + ".json", false));
  CORVANE_ASSIGN_OR_RETURN(TextTable table, read_text_table(csv, json));
  const std::filesystem::path file = table.shape.file;
  std::vector<TextRow> rows = usable_rows(std::move(table), required);
  if (!rows.empty()) warn_unreadable_dates(path_text(file.filename()), rows);
  return rows;
}

// WARN lines for a "cohort_analysis.arrow" that cannot give what it is read
// for: without a text person_id no row is read; a date column that is missing or
// not stored as days gives no dates. The file is read as it is regardless.
void warn_cohort_analysis_columns(const ArrowSchema& schema, std::string_view file) {
  std::vector<std::string> columns;
  for (const auto& field : schema.fields) columns.push_back(field.name);
  const auto person_id = find_column(schema, "person_id");
  if (!person_id) {
    warn_missing_column(file, "person_id", columns);
    return;
  }
  if (schema.fields[*person_id].storage != platform::ArrowStorage::kUtf8) {
    log_warn("{}: column person_id is {}, not text; the file is not used", file,
             schema.fields[*person_id].type);
    return;
  }
  bool any_date_column = false;
  for (const std::string_view name : {"censor_date", "death_date", "emigration_date"}) {
    const auto column = find_column(schema, name);
    if (!column) continue;
    any_date_column = true;
    if (schema.fields[*column].storage != platform::ArrowStorage::kInt32) {
      log_warn("{}: column {} is {}, not dates of days; its values count as missing", file, name,
               schema.fields[*column].type);
    }
  }
  if (!any_date_column) {
    warn_missing_column(file, "censor_date, death_date or emigration_date", columns);
  }
}

// A row needs a person_id text; a later row of an id replaces the earlier one.
[[nodiscard]] Result<CohortAnalysisDates> read_cohort_analysis(
    const std::optional<std::filesystem::path>& path) {
  CohortAnalysisDates dates;
  if (!path) return dates;
  CORVANE_ASSIGN_OR_RETURN(const ArrowFile file, open_arrow_file(*path));
  const ArrowSchema& schema = file.schema();
  warn_cohort_analysis_columns(schema, path_text(path->filename()));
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
  // Without an id or any date column, a record rule can never find a date.
  constexpr std::string_view kVndsColumns[] = {"person_id", "last_emigration or last_event_date"};
  constexpr std::string_view kDodColumns[] = {"person_id", "death_date"};
  CORVANE_ASSIGN_OR_RETURN(const std::vector<TextRow> vnds,
                           read_optional_table(input_dir, "vnds_person_summary", kVndsColumns));
  CORVANE_ASSIGN_OR_RETURN(const std::vector<TextRow> dod,
                           read_optional_table(input_dir, "dod_deaths", kDodColumns));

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

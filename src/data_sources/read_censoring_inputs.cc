#include "data_sources/read_censoring_inputs.h"

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/logging.h"
#include "common/path_text.h"
#include "data_sources/arrow_input.h"
#include "data_sources/censoring_records.h"
#include "data_sources/combine_censoring.h"
#include "data_sources/input_files.h"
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

// Whether a cell holds anything but white space.
bool blank(std::optional<std::string_view> cell) {
  return !cell || platform::trim_white_space(*cell).empty();
}

// The table "{stem}.csv", else "{stem}.json", else no records; none either (with
// a WARN line) when it lacks a column that `required` names. The listed columns
// that the records lack, and records without an id (or, when `dated_by` names
// a column, without that date), get their WARN lines too.
[[nodiscard]] Result<std::vector<TextRow>> read_optional_table(
    const std::filesystem::path& input_dir, std::string_view stem,
    std::span<const std::string_view> required, std::string_view dated_by = {}) {
  const std::string name(stem);
  CORVANE_ASSIGN_OR_RETURN(const auto csv, resolve_input_path(input_dir, name + ".csv", false));
  CORVANE_ASSIGN_OR_RETURN(const auto json, resolve_input_path(input_dir, name + ".json", false));
  CORVANE_ASSIGN_OR_RETURN(TextTable table, read_text_table(csv, json));
  const TableShape shape = table.shape;
  std::vector<TextRow> rows = usable_rows(std::move(table), required);
  if (rows.empty()) return rows;
  const std::string file = path_text(shape.file.filename());
  const InputFile& input = input_file(stem);
  InputRowTally tally;
  tally.rows = rows.size();
  for (const TextRow& row : rows) {
    if (blank(row.find("person_id"))) {
      tally.skip(input_column_index(input, "person_id"));
    } else if (!dated_by.empty() && blank(row.find(dated_by))) {
      tally.skip(input_column_index(input, dated_by));
    }
  }
  warn_table_columns(file, input, shape.columns, tally);
  warn_unreadable_dates(file, rows);
  return rows;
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
  const InputFile& input = input_file(input_files::kCohortAnalysis);
  const std::size_t id_column = input_column_index(input, "person_id");
  InputRowTally tally;
  CORVANE_TRY(file.for_each_batch([&](const ArrowBatch& batch) {
    tally.rows += batch.row_count();
    const StringColumn ids(batch, person_id);
    const DateColumn censors(batch, censor_date);
    const DateColumn deaths(batch, death_date);
    const DateColumn emigrations(batch, emigration_date);
    for (std::size_t row = 0; row < batch.row_count(); ++row) {
      const auto id = ids(row);
      if (!id) {
        tally.skip(id_column);
        continue;
      }
      dates.insert_or_assign(std::string(*id),
                             CensorDates{censors(row), deaths(row), emigrations(row)});
    }
  }));
  warn_arrow_columns(path_text(path->filename()), input, schema, tally);
  return dates;
}

}  // namespace

Result<CensoringMap> read_censoring_inputs(
    const std::filesystem::path& input_dir,
    const std::optional<std::filesystem::path>& cohort_analysis_path) {
  CORVANE_ASSIGN_OR_RETURN(CohortAnalysisDates cohort_analysis,
                           read_cohort_analysis(cohort_analysis_path));
  // Without an id or any date column, a record rule can never find a date.
  constexpr std::string_view kVndsColumns[] = {"person_id", "last_emigration or last_event_date"};
  constexpr std::string_view kDodColumns[] = {"person_id", "death_date"};
  CORVANE_ASSIGN_OR_RETURN(
      const std::vector<TextRow> vnds,
      read_optional_table(input_dir, input_files::kVndsPersonSummaryStem, kVndsColumns));
  CORVANE_ASSIGN_OR_RETURN(
      const std::vector<TextRow> dod,
      read_optional_table(input_dir, input_files::kDodDeathsStem, kDodColumns, "death_date"));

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
  return combine_censoring(std::move(cohort_analysis), emigrations, deaths);
}

}  // namespace corvane

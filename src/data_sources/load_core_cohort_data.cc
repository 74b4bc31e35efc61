// Stage 3: reads "cohort_base.arrow" and "scd_results.arrow".
#include <fmt/format.h>

#include "analysis_pipeline/log_formatting.h"
#include "data_sources/arrow_input.h"
#include "data_sources/core_cohort.h"
#include "logging.h"

namespace corvane {
namespace {

std::optional<std::string> owned(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return std::string(*text);
}

// Only an Int32 column carries sex codes.
std::optional<std::int32_t> sex_code(const ArrowBatch& batch, std::optional<std::size_t> column,
                                     std::size_t row) {
  const platform::ArrowColumn* cells = column_at(batch, column);
  if (cells == nullptr) return std::nullopt;
  const auto codes = cells->int32();
  if (!codes) return std::nullopt;
  return codes->cell(row);
}

// A Boolean column gives its flag, a 32- or 64-bit integer column "not 0";
// anything else, and a null cell, is false.
bool exposure_flag(const ArrowBatch& batch, std::optional<std::size_t> column, std::size_t row) {
  const platform::ArrowColumn* cells = column_at(batch, column);
  if (cells == nullptr) return false;
  if (const auto flags = cells->boolean()) return flags->cell(row).value_or(false);
  if (const auto values = cells->int32()) return values->cell(row).value_or(0) != 0;
  if (const auto values = cells->int64()) return values->cell(row).value_or(0) != 0;
  return false;
}

Result<std::vector<CohortBaseRow>> read_cohort_base(const std::filesystem::path& path) {
  CORVANE_ASSIGN_OR_RETURN(const ArrowFile file, open_arrow_file(path));
  const ArrowSchema& schema = file.schema();
  const auto person_id = find_column(schema, "person_id");
  if (!person_id) return fail(PipelineError::arrow("cohort_base.arrow missing person_id"));
  const auto reference_date = find_column(schema, "reference_date");
  if (!reference_date) {
    return fail(PipelineError::arrow("cohort_base.arrow missing reference_date"));
  }
  const auto sex = find_column(schema, "sex");
  const auto birth_date = find_column(schema, "birth_date");
  const auto municipality = find_column(schema, "municipality");
  const auto region = find_column(schema, "region");
  const auto family_id = find_column(schema, "family_id");

  std::vector<CohortBaseRow> rows;
  CORVANE_TRY(file.for_each_batch([&](const ArrowBatch& batch) {
    const StringColumn ids(batch, person_id);
    const DateColumn references(batch, reference_date);
    const DateColumn births(batch, birth_date);
    const StringColumn municipalities(batch, municipality);
    const StringColumn regions(batch, region);
    const StringColumn families(batch, family_id);
    for (std::size_t row = 0; row < batch.row_count(); ++row) {
      const auto id = ids(row);
      if (!id) continue;
      const auto reference = references(row);
      if (!reference) continue;
      rows.push_back(CohortBaseRow{std::string(*id), owned(municipalities(row)),
                                   owned(regions(row)), owned(families(row)),
                                   sex_code(batch, sex, row), *reference, births(row)});
    }
  }));
  return rows;
}

Result<std::vector<ScdResultRow>> read_scd_results(const std::filesystem::path& path) {
  CORVANE_ASSIGN_OR_RETURN(const ArrowFile file, open_arrow_file(path));
  const ArrowSchema& schema = file.schema();
  const auto person_id = find_column(schema, "person_id");
  if (!person_id) return fail(PipelineError::arrow("scd_results.arrow missing person_id"));
  const auto is_scd = find_column(schema, "is_scd");
  if (!is_scd) return fail(PipelineError::arrow("scd_results.arrow missing is_scd"));
  const auto first_scd_date = find_column(schema, "first_scd_date");
  const auto first_scd_chapter = find_column(schema, "first_scd_chapter");

  std::vector<ScdResultRow> rows;
  CORVANE_TRY(file.for_each_batch([&](const ArrowBatch& batch) {
    const StringColumn ids(batch, person_id);
    const DateColumn dates(batch, first_scd_date);
    const StringColumn chapters(batch, first_scd_chapter);
    for (std::size_t row = 0; row < batch.row_count(); ++row) {
      const auto id = ids(row);
      if (!id) continue;
      rows.push_back(ScdResultRow{std::string(*id), owned(chapters(row)), dates(row),
                                  exposure_flag(batch, is_scd, row)});
    }
  }));
  return rows;
}

}  // namespace

Result<CoreCohortData> load_core_cohort_data(const std::filesystem::path& cohort_base,
                                             const std::filesystem::path& scd_results) {
  CoreCohortData data;
  CORVANE_ASSIGN_OR_RETURN(data.cohort_base, read_cohort_base(cohort_base));
  CORVANE_ASSIGN_OR_RETURN(data.scd_results, read_scd_results(scd_results));
  log_info(fmt::format("loaded core cohort inputs: cohort_base_rows={} scd_rows={}",
                       format_count_with_thousands_separators(data.cohort_base.size()),
                       format_count_with_thousands_separators(data.scd_results.size())));
  return data;
}

}  // namespace corvane

// Stage 3: reads "cohort_base.arrow" and "scd_results.arrow".
#include "data_sources/load_core_cohort_data.h"

#include <fmt/format.h>

#include "common/logging.h"
#include "common/number_text.h"
#include "data_sources/arrow_input.h"

namespace corvane {
namespace {

std::optional<std::string> owned(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return std::string(*text);
}

// Sex codes: only an Int32 column carries them.
class SexCodes {
 public:
  SexCodes(const ArrowBatch& batch, std::optional<std::size_t> column) {
    if (const platform::ArrowColumn* cells = column_at(batch, column)) codes_ = cells->int32();
  }
  std::optional<std::int32_t> operator()(std::size_t row) const {
    if (!codes_) return std::nullopt;
    return codes_->cell(row);
  }

 private:
  std::optional<platform::Int32Column> codes_;
};

// Exposure flags: a Boolean column gives its flag, a 32- or 64-bit integer
// column "not 0"; anything else, and a null cell, is false.
class ExposureFlags {
 public:
  ExposureFlags(const ArrowBatch& batch, std::optional<std::size_t> column) {
    const platform::ArrowColumn* cells = column_at(batch, column);
    if (cells == nullptr) return;
    flags_ = cells->boolean();
    int32_ = cells->int32();
    int64_ = cells->int64();
  }
  bool operator()(std::size_t row) const {
    if (flags_) return flags_->cell(row).value_or(false);
    if (int32_) return int32_->cell(row).value_or(0) != 0;
    if (int64_) return int64_->cell(row).value_or(0) != 0;
    return false;
  }

 private:
  std::optional<platform::BoolColumn> flags_;
  std::optional<platform::Int32Column> int32_;
  std::optional<platform::Int64Column> int64_;
};

[[nodiscard]] Result<std::vector<CohortBaseRow>> read_cohort_base(
    const std::filesystem::path& path) {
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
    const SexCodes sex_codes(batch, sex);
    for (std::size_t row = 0; row < batch.row_count(); ++row) {
      const auto id = ids(row);
      if (!id) continue;
      const auto reference = references(row);
      if (!reference) continue;
      rows.push_back(CohortBaseRow{std::string(*id), owned(municipalities(row)),
                                   owned(regions(row)), owned(families(row)), sex_codes(row),
                                   *reference, births(row)});
    }
  }));
  return rows;
}

[[nodiscard]] Result<std::vector<ScdResultRow>> read_scd_results(
    const std::filesystem::path& path) {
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
    const ExposureFlags flags(batch, is_scd);
    for (std::size_t row = 0; row < batch.row_count(); ++row) {
      const auto id = ids(row);
      if (!id) continue;
      rows.push_back(ScdResultRow{std::string(*id), owned(chapters(row)), dates(row), flags(row)});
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

#include "data_sources/read_lmdb_atc_level1.h"

#include <fmt/format.h>

#include "data_sources/arrow_input.h"
#include "data_sources/input_files.h"
#include "data_sources/input_warnings.h"

namespace corvane {

Status read_lmdb_atc_level1_rows(const std::optional<std::filesystem::path>& path,
                                 const LmdbAtcRowSink& sink) {
  if (!path) return {};
  CORVANE_ASSIGN_OR_RETURN(const ArrowFile file, open_arrow_file(*path));
  const ArrowSchema& schema = file.schema();
  const auto person_id = find_column(schema, "person_id");
  const auto year = find_column(schema, "year");
  const auto atc_code = find_column(schema, "atc_code");
  const auto dispenses = find_column(schema, "dispenses");
  if (!person_id || !year || !atc_code || !dispenses) {
    return fail(PipelineError::arrow(
        fmt::format("{} missing required columns", input_files::kLmdbAtcLevel1)));
  }
  const auto packages = find_column(schema, "packages");
  const auto volume = find_column(schema, "volume");

  const InputFile& input = input_file(input_files::kLmdbAtcLevel1);
  const std::size_t id_column = input_column_index(input, "person_id");
  const std::size_t year_column = input_column_index(input, "year");
  const std::size_t code_column = input_column_index(input, "atc_code");
  InputRowTally tally;
  CORVANE_TRY(file.for_each_batch([&](const ArrowBatch& batch) {
    tally.rows += batch.row_count();
    // Ids, years and dispense counts are taken only from their exact storage.
    const platform::ArrowColumn* id_cells = column_at(batch, person_id);
    const platform::ArrowColumn* year_cells = column_at(batch, year);
    const platform::ArrowColumn* count_cells = column_at(batch, dispenses);
    const auto ids = id_cells ? id_cells->utf8() : std::nullopt;
    const auto years = year_cells ? year_cells->int32() : std::nullopt;
    if (!ids || !years) return;
    const auto counts = count_cells ? count_cells->uint32() : std::nullopt;
    const StringColumn codes(batch, atc_code);
    const NumericColumn package_cells(batch, packages);
    const NumericColumn volume_cells(batch, volume);
    for (std::size_t row = 0; row < batch.row_count(); ++row) {
      const auto id = ids->cell(row);
      const auto row_year = years->cell(row);
      if (!id || !row_year) {
        tally.skip(!id ? id_column : year_column);
        continue;
      }
      const auto code = codes(row);
      if (!code) {
        tally.skip(code_column);
        continue;
      }
      const auto count = counts ? counts->cell(row) : std::nullopt;
      sink(LmdbAtcRowView{*id, *code, static_cast<double>(count.value_or(0)),
                          package_cells(row).value_or(0.0), volume_cells(row).value_or(0.0),
                          *row_year});
    }
  }));
  warn_arrow_columns(input.name, input, schema, tally);
  return {};
}

Result<std::vector<LmdbAtcRow>> read_lmdb_atc_level1(
    const std::optional<std::filesystem::path>& path) {
  std::vector<LmdbAtcRow> rows;
  CORVANE_TRY(read_lmdb_atc_level1_rows(path, [&](const LmdbAtcRowView& row) {
    rows.push_back(LmdbAtcRow{std::string(row.person_id), std::string(row.atc_code), row.dispenses,
                              row.packages, row.volume, row.year});
  }));
  return rows;
}

}  // namespace corvane

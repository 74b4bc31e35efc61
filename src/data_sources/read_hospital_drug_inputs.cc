/*
 * Reads the two hospital-drug Arrow files batch by batch. Each wanted column is located by name
 * once, from the schema, and wrapped again for every batch in a typed reader. Each row's cells
 * then go to hospital_drug_product_row or hospital_drug_atc_row. Rows those functions keep are
 * appended in file order, and the others are counted as skipped in a tally that feeds the column
 * warnings written after the last batch. A batch error leaves through CORVANE_TRY, which drops the
 * rows gathered so far and writes no warnings.
 */
#include "data_sources/read_hospital_drug_inputs.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "data_sources/arrow_input.h"
#include "data_sources/input_files.h"
#include "data_sources/input_warnings.h"

namespace corvane {
namespace {

// Dispense counts are read only from an unsigned 32-bit column: any other
// storage, like an absent column, gives no value in every row.
class DispenseColumn {
 public:
  DispenseColumn(const ArrowBatch& batch, std::optional<std::size_t> column) {
    // counts_ stays empty when the schema lacks the column or when uint32() yields nothing for its
    // storage, and every row then reads as no value.
    if (const platform::ArrowColumn* cells = column_at(batch, column)) counts_ = cells->uint32();
  }
  std::optional<std::uint32_t> operator()(std::size_t row) const {
    return counts_ ? counts_->cell(row) : std::nullopt;
  }

 private:
  std::optional<platform::UInt32Column> counts_;
};

}  // namespace

Result<std::vector<HospitalDrugProductRow>> read_hospital_drug_products(
    const std::filesystem::path& path) {
  CORVANE_ASSIGN_OR_RETURN(const ArrowFile file, open_arrow_file(path));
  const ArrowSchema& schema = file.schema();
  const auto product_code = find_column(schema, "product_code");
  const auto atc = find_column(schema, "atc");
  const auto name = find_column(schema, "name");
  const auto dispenses = find_column(schema, "dispenses");
  const auto total_cost = find_column(schema, "total_cost");
  const auto share_of_total = find_column(schema, "share_of_total");

  std::vector<HospitalDrugProductRow> rows;
  const InputFile& input = input_file(input_files::kHospitalDrugProducts);
  // Every row that hospital_drug_product_row refuses is charged to product_code, whichever of its
  // cells caused the refusal.
  const std::size_t key_column = input_column_index(input, "product_code");
  InputRowTally tally;
  CORVANE_TRY(file.for_each_batch([&](const ArrowBatch& batch) {
    // Counted before any row is checked, so tally.rows covers both the kept rows and the skipped
    // ones.
    tally.rows += batch.row_count();
    // Schema positions found above are reused for each batch, because every record batch of one
    // Arrow file shares its schema; only the arrays are new.
    const StringColumn codes(batch, product_code);
    const StringColumn atcs(batch, atc);
    const StringColumn names(batch, name);
    const DispenseColumn counts(batch, dispenses);
    const NumericColumn costs(batch, total_cost);
    const NumericColumn shares(batch, share_of_total);
    for (std::size_t row = 0; row < batch.row_count(); ++row) {
      const HospitalDrugProductCells cells{codes(row),  atcs(row),  names(row),
                                           counts(row), costs(row), shares(row)};
      if (auto kept = hospital_drug_product_row(cells)) {
        rows.push_back(std::move(*kept));
      } else {
        tally.skip(key_column);
      }
    }
  }));
  // The warnings name the input by its registered name rather than by the file name of `path`.
  warn_arrow_columns(input.name, input, schema, tally);
  return rows;
}

Result<std::vector<HospitalDrugAtcRow>> read_hospital_drug_atc(const std::filesystem::path& path) {
  CORVANE_ASSIGN_OR_RETURN(const ArrowFile file, open_arrow_file(path));
  const ArrowSchema& schema = file.schema();
  const auto atc_code = find_column(schema, "atc_code");
  const auto dispenses = find_column(schema, "dispenses");
  const auto total_cost = find_column(schema, "total_cost");
  const auto share_of_total = find_column(schema, "share_of_total");

  std::vector<HospitalDrugAtcRow> rows;
  const InputFile& input = input_file(input_files::kHospitalDrugAtc);
  // As in the products reader, each refused row counts against atc_code alone.
  const std::size_t key_column = input_column_index(input, "atc_code");
  InputRowTally tally;
  CORVANE_TRY(file.for_each_batch([&](const ArrowBatch& batch) {
    tally.rows += batch.row_count();
    const StringColumn codes(batch, atc_code);
    const DispenseColumn counts(batch, dispenses);
    const NumericColumn costs(batch, total_cost);
    const NumericColumn shares(batch, share_of_total);
    for (std::size_t row = 0; row < batch.row_count(); ++row) {
      const HospitalDrugAtcCells cells{codes(row), counts(row), costs(row), shares(row)};
      if (auto kept = hospital_drug_atc_row(cells)) {
        rows.push_back(std::move(*kept));
      } else {
        tally.skip(key_column);
      }
    }
  }));
  warn_arrow_columns(input.name, input, schema, tally);
  return rows;
}

}  // namespace corvane

/*
 * Writes the auxiliary tables into an open folder through write_csv_table, one table at a time.
 * Each function returns the first failing status, so the tables written before it stay on disk.
 * The metadata tables are always written, and the hospital drug tables only when their reader
 * gives rows.
 */
#include "analytics/auxiliary/auxiliary_tables.h"

#include "analytics/auxiliary/cost_placeholder_metadata.h"
#include "analytics/auxiliary/tariff_metadata.h"
#include "tables/table_names.h"
#include "tables/write_csv_table.h"

namespace corvane {
namespace {

// Writes the rows read by `read`, or no file at all when there are none.
template <typename Row>
[[nodiscard]] Status write_when_any(const OpenFolder& dir, std::string_view table,
                                    const std::function<Result<std::vector<Row>>()>& read) {
  // An unset reader stands for an absent file, so there is no read, no table and the result is
  // success.
  if (!read) return {};
  auto rows = read();
  if (!rows) return fail(std::move(rows.error()));
  // An empty list writes no file, so a file of that name left by an earlier run stays.
  if (rows->empty()) return {};
  return write_csv_table(dir, table, *rows);
}

}  // namespace

Status write_metadata_and_hospital_drug_tables(const OpenFolder& output_dir,
                                               const TariffSettings& tariffs,
                                               const AuxiliaryInputReaders& readers) {
  const OpenFolder& dir = output_dir;
  if (auto status =
          write_csv_table(dir, table_names::kTariffMetadata, build_tariff_metadata_rows(tariffs));
      !status) {
    return status;
  }
  if (auto status = write_csv_table(dir, table_names::kCostPlaceholderMetadata,
                                    build_cost_placeholder_metadata_rows(tariffs.weights));
      !status) {
    return status;
  }
  // Products are read and written before ATC rows, so a failing ATC read leaves the products table
  // on disk.
  if (auto status =
          write_when_any(dir, table_names::kHospitalDrugProducts, readers.hospital_drug_products);
      !status) {
    return status;
  }
  return write_when_any(dir, table_names::kHospitalDrugAtc, readers.hospital_drug_atc);
}

Status write_lmdb_atc_tables(const OpenFolder& dir, const LmdbAtcSummary& summary) {
  if (auto status = write_csv_table(dir, table_names::kLmdbAtcSummary, summary.summary_rows);
      !status) {
    return status;
  }
  // Reached only when the summary table was written; the top table is written even when its list
  // is empty.
  return write_csv_table(dir, table_names::kLmdbAtcTop, summary.top_rows);
}

}  // namespace corvane

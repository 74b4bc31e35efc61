#pragma once
// The auxiliary tables, written into the open output folder step by step in this
// order:
//   1. protocol_tariff_metadata            (always)
//   2. protocol_cost_placeholder_metadata  (always)
//   3. descriptive_hospital_drug_products  (only with at least one usable input row)
//   4. descriptive_hospital_drug_atc       (only with at least one usable input row)
//   5. descriptive_lmdb_atc_level1_by_scd and
//   6. descriptive_lmdb_atc_level1_top_latest_year
//      (both, possibly empty, whenever the LMDB ATC input gave at least one row)
//
// Each input is read only when its step comes, so a failing read leaves the tables
// of the earlier steps on disk and writes none of the later ones. Tables this run
// does not write keep any file of that name from an earlier run.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "analytics/auxiliary/lmdb_atc_log_line.h"
#include "analytics/auxiliary/lmdb_atc_summary.h"
#include "common/open_folder.h"
#include "common/pipeline_error.h"
#include "config/auxiliary_settings.h"
#include "config/tariff_settings.h"
#include "data_sources/hospital_drug_atc.h"
#include "data_sources/hospital_drug_products.h"
#include "data_sources/lmdb_atc_row.h"
#include "data_sources/read_lmdb_atc_level1.h"

namespace corvane {

// The readers of the three optional inputs. Each gives the usable rows of its
// file in file order (none when the file is absent) or the error that ends the
// stage. The LMDB ATC reader passes its rows to a sink a run at a time, so a
// national file is summarised as it is read. A reader left unset stands for an
// absent file.
struct AuxiliaryInputReaders {
  std::function<Result<std::vector<HospitalDrugProductRow>>()> hospital_drug_products;
  std::function<Result<std::vector<HospitalDrugAtcRow>>()> hospital_drug_atc;
  std::function<Status(const LmdbAtcRowsSink&)> lmdb_atc_level1;
};

// An LMDB ATC reader that passes on the rows of a list that `read` returns, in
// one run.
inline std::function<Status(const LmdbAtcRowsSink&)> lmdb_atc_rows_from(
    std::function<Result<std::vector<LmdbAtcRow>>()> read) {
  return [read = std::move(read)](const LmdbAtcRowsSink& sink) -> Status {
    auto rows = read();
    if (!rows) return fail(std::move(rows.error()));
    if (rows->empty()) return {};
    std::vector<LmdbAtcRowView> views;
    views.reserve(rows->size());
    for (const LmdbAtcRow& row : *rows) views.push_back(view_of(row));
    sink(views);
    return {};
  };
}

// Steps 1 to 4 into `output_dir`.
[[nodiscard]] Status write_metadata_and_hospital_drug_tables(const OpenFolder& output_dir,
                                                             const TariffSettings& tariffs,
                                                             const AuxiliaryInputReaders& readers);

// Steps 5 and 6 into `dir`, both even when a list is empty.
[[nodiscard]] Status write_lmdb_atc_tables(const OpenFolder& dir, const LmdbAtcSummary& summary);

// All six steps into `output_dir`. Returns the INFO line to log when the LMDB ATC tables were
// written, none when the LMDB ATC input gave no row, or the first error.
// `years` are the kept years; `find_person` as for summarize_lmdb_atc_by_scd.
template <typename FindPerson>
[[nodiscard]] Result<std::optional<std::string>> write_auxiliary_tables(
    const OpenFolder& output_dir, const TariffSettings& tariffs, const AuxiliarySettings& auxiliary,
    std::span<const std::int32_t> years, FindPerson&& find_person,
    const AuxiliaryInputReaders& readers) {
  if (auto status = write_metadata_and_hospital_drug_tables(output_dir, tariffs, readers);
      !status) {
    return fail(std::move(status.error()));
  }
  if (!readers.lmdb_atc_level1) return std::nullopt;
  LmdbAtcSummariser summariser(std::ref(find_person), years);
  if (auto status = readers.lmdb_atc_level1(
          [&](std::span<const LmdbAtcRowView> rows) { summariser.add_rows(rows); });
      !status) {
    return fail(std::move(status.error()));
  }
  if (summariser.rows() == 0) return std::nullopt;

  const LmdbAtcSummary summary = summariser.finish(auxiliary.top_n_atc);
  if (auto status = write_lmdb_atc_tables(output_dir, summary); !status) {
    return fail(std::move(status.error()));
  }
  return lmdb_atc_log_line(summariser.rows(), summary.summary_rows.size(), summary.top_rows.size());
}

}  // namespace corvane

/*
 * Wires stage 11 together. It builds deferred readers for the three optional inputs, then passes
 * them to write_auxiliary_tables along with the settings, the years and a person lookup. Finally
 * it logs the line that call returns, if any. The readers run only when write_auxiliary_tables
 * invokes them, so a read error surfaces at that point rather than while the readers are built.
 */
#include "analytics/auxiliary/write_auxiliary_outputs.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "analytics/auxiliary/auxiliary_tables.h"
#include "common/logging.h"
#include "data_sources/input_files.h"
#include "data_sources/input_paths.h"
#include "data_sources/read_hospital_drug_inputs.h"
#include "data_sources/read_lmdb_atc_level1.h"

namespace corvane {
namespace {

// Reads an optional input of the input folder when its step comes; an absent
// file gives no rows.
template <typename Row, typename Read>
std::function<Result<std::vector<Row>>()> optional_input(const std::filesystem::path& input_dir,
                                                         std::string_view file_name, Read read) {
  // input_dir is captured by reference, so the returned reader must not outlive the caller's path.
  return [&input_dir, file_name, read]() -> Result<std::vector<Row>> {
    CORVANE_ASSIGN_OR_RETURN(const auto path, resolve_input_path(input_dir, file_name, false));
    // An empty optional means the file was not found, and that gives zero rows rather than an
    // error.
    if (!path) return std::vector<Row>{};
    return read(*path);
  };
}

}  // namespace

Status write_auxiliary_outputs(const std::filesystem::path& input_dir, const OpenFolder& output_dir,
                               const TariffSettings& tariffs, const AuxiliarySettings& auxiliary,
                               const std::vector<std::int32_t>& years,
                               const PersonIndex& person_index) {
  const AuxiliaryInputReaders readers{
      optional_input<HospitalDrugProductRow>(input_dir, input_files::kHospitalDrugProducts,
                                             read_hospital_drug_products),
      optional_input<HospitalDrugAtcRow>(input_dir, input_files::kHospitalDrugAtc,
                                         read_hospital_drug_atc),
      [&input_dir](const LmdbAtcRowsSink& sink) -> Status {
        // This reader streams into a sink and receives the optional path unchecked, so the reader
        // itself decides what an absent file means.
        CORVANE_ASSIGN_OR_RETURN(const auto path,
                                 resolve_input_path(input_dir, input_files::kLmdbAtcLevel1, false));
        return read_lmdb_atc_level1_rows(path, sink);
      }};
  CORVANE_ASSIGN_OR_RETURN(
      const std::optional<std::string> log_line,
      write_auxiliary_tables(
          output_dir, tariffs, auxiliary, years,
          [&person_index](const std::string& id) { return person_index.find(id); }, readers));
  // A line comes back only when there is something to report; otherwise the stage logs nothing.
  if (log_line) log_info(*log_line);
  return {};
}

}  // namespace corvane

// Writes the matched person-year panel that stage 6 builds for a set of
// options, one CSV record per row with every value exact (shortest
// round-trip text), for the independent check of the protocol tables
// (tests/e2e/check-protocol-tables):
//
//   corvane_matched_panel_dump OUT.csv --input-dir DIR [corvane options...]
//
// The first line is "# smallest_component_year=Y" (empty Y without component
// data), then the header and the rows in panel order.
#include <fmt/format.h>
#include <fmt/os.h>

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "analytics/matching/matching_stage.h"
#include "cli/build_run_config.h"
#include "cli/cli.h"
#include "config/run_config.h"
#include "data_sources/build_person_dimension.h"
#include "data_sources/input_paths.h"
#include "data_sources/load_and_prepare_components.h"
#include "data_sources/load_core_cohort_data.h"

namespace corvane {
namespace {

int fail_with(const std::string& message) {
  std::fprintf(stderr, "corvane_matched_panel_dump: %s\n", message.c_str());
  return 1;
}

int dump(const std::string& out_path, std::vector<std::string> words) {
  const CliParseResult parsed = parse_cli_args(words);
  if (!std::holds_alternative<CliArgs>(parsed)) return fail_with("bad options");
  const RunConfig config = build_run_config(std::get<CliArgs>(parsed));

  const auto core = load_core_cohort_data(config.input_dir / "cohort_base.arrow",
                                          config.input_dir / "scd_results.arrow");
  if (!core) return fail_with(pipeline_error_display_fmt(core.error()));
  const std::vector<PersonRecord> persons = build_person_dimension(*core);
  const auto matrix = load_and_prepare_components(config);
  if (!matrix) return fail_with(pipeline_error_display_fmt(matrix.error()));
  const auto cohort_analysis =
      resolve_input_path(config.input_dir, "cohort_analysis.arrow", false).value_or(std::nullopt);
  const auto matched = matching_and_panel_expansion(
      MatchingStageInputs{persons, config, cohort_analysis, matrix->years, *matrix});
  if (!matched) return fail_with(pipeline_error_display_fmt(matched.error()));

  auto out = fmt::output_file(out_path);
  const std::vector<std::int32_t> entry_years = matrix->entry_years();
  out.print("# smallest_component_year={}\n",
            entry_years.empty() ? std::string() : std::to_string(entry_years.front()));
  out.print(
      "panel_id,is_scd,male,year,year_fraction,index_year,index_dx_age,total_cost,lpr_cost,"
      "lmdb_cost,primary_care_cost,hospital_drug_cost\n");
  for (const PersonYearPanelRow& row : matched->matched_panel_rows) {
    out.print("{},{},{},{},{},{},{},{},{},{},{},{}\n", row.panel_id(), row.is_scd() ? 1 : 0,
              row.sex() == "male" ? 1 : 0, row.year, row.year_fraction, row.index_year(),
              row.index_dx_age() ? std::to_string(*row.index_dx_age()) : std::string("NA"),
              row.total_cost(), row.lpr_cost(), row.lmdb_cost(), row.primary_care_cost(),
              row.hospital_drug_cost());
  }
  return 0;
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: corvane_matched_panel_dump OUT.csv [corvane options...]\n");
    return 2;
  }
  std::vector<std::string> words = {"corvane"};
  for (int i = 2; i < argc; ++i) words.emplace_back(argv[i]);
  return corvane::dump(argv[1], std::move(words));
}

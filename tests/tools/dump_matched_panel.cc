// Test utility: runs the input stages and the matching stage on an input folder
// and writes what the modeling stage reads, so an independent script can
// recompute the protocol tables from it.
//
//   dump_matched_panel DUMP_DIR [corvane options...]
//
// The options are those of corvane (--input-dir is required). DUMP_DIR gets
// tab-separated files; every float is written as a C99 hexadecimal float ("%a"),
// so the reader gets the exact double back:
//   config.tsv           key, value: the settings the modeling stage reads
//   panel_rows.tsv       every panel row (full cohort, then the matched copies)
//   matched_panel_rows.tsv
//   expanded_panel_rows.tsv  the matched panel of the run with the expanded age limit
//   matching_reruns.tsv  analysis, pairs, matched_cases of the three re-runs
// Rows are in list order.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "analytics/matching/case_control_matching.h"
#include "analytics/matching/matching_stage.h"
#include "analytics/panels/matched_panel_persons.h"
#include "analytics/panels/person_year_panel_expansion.h"
#include "cli/build_run_config.h"
#include "cli/cli.h"
#include "common/logging.h"
#include "common/pipeline_error.h"
#include "config/run_config.h"
#include "data_sources/build_person_dimension.h"
#include "data_sources/component_matrix.h"
#include "data_sources/input_paths.h"
#include "data_sources/load_and_prepare_components.h"
#include "data_sources/load_core_cohort_data.h"
#include "data_sources/resolve_required_inputs.h"

namespace corvane {
namespace {

std::string hex_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
  char text[64];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

// Tabs and line breaks would break the file's shape; no id of a valid input has them.
bool plain_field(std::string_view text) {
  return text.find_first_of("\t\r\n") == std::string_view::npos;
}

bool write_rows(const std::filesystem::path& path, const std::vector<PersonYearPanelRow>& rows) {
  std::ofstream out(path, std::ios::binary);
  out << "cohort_type\tpanel_id\trole\tis_scd\tsex\tindex_year\tindex_dx_age\tyear\tfollowup_year"
         "\tyear_fraction\ttotal_cost\tlpr_cost\tlmdb_cost\tprimary_care_cost"
         "\thospital_drug_cost\n";
  for (const PersonYearPanelRow& row : rows) {
    if (!plain_field(row.panel_id()) || !plain_field(row.sex())) {
      std::cerr << "a panel id or sex text holds a tab or line break: " << row.panel_id() << "\n";
      return false;
    }
    const std::optional<std::int32_t> dx_age = row.index_dx_age();
    out << row.cohort_type() << '\t' << row.panel_id() << '\t' << row.role() << '\t'
        << (row.is_scd() ? 1 : 0) << '\t' << row.sex() << '\t' << row.index_year() << '\t'
        << (dx_age ? std::to_string(*dx_age) : std::string("NA")) << '\t' << row.year << '\t'
        << row.followup_year() << '\t' << hex_float(row.year_fraction) << '\t'
        << hex_float(row.total_cost()) << '\t' << hex_float(row.lpr_cost()) << '\t'
        << hex_float(row.lmdb_cost()) << '\t' << hex_float(row.primary_care_cost()) << '\t'
        << hex_float(row.hospital_drug_cost()) << '\n';
  }
  out.flush();
  return static_cast<bool>(out);
}

struct Rerun {
  std::string_view analysis;
  MatchingRunOutput output;
};

int run(const std::filesystem::path& dump_dir, std::vector<std::string> words) {
  CliParseResult parsed = parse_cli_args(words);
  if (const auto* failure = std::get_if<CliFailure>(&parsed)) {
    std::cerr << failure->message;
    return 2;
  }
  if (std::holds_alternative<CliHelp>(parsed)) {
    std::cerr << "usage: dump_matched_panel DUMP_DIR [corvane options...]\n";
    return 2;
  }
  const RunConfig config = build_run_config(std::get<CliArgs>(std::move(parsed)));

  auto fail = [](const PipelineError& error) {
    std::cerr << "Error: " << pipeline_error_debug_fmt(error) << "\n";
    return 1;
  };
  auto inputs = resolve_required_inputs(config.folders.input_dir);
  if (!inputs) return fail(inputs.error());
  auto core = load_core_cohort_data(inputs->cohort_base, inputs->scd_results);
  if (!core) return fail(core.error());
  const std::vector<PersonRecord> persons = build_person_dimension(*core);
  auto matrix =
      load_and_prepare_components(config.folders.input_dir, config.window, config.tariffs.weights);
  if (!matrix) return fail(matrix.error());
  const std::optional<std::filesystem::path> cohort_analysis_path =
      resolve_input_path(config.folders.input_dir, "cohort_analysis.arrow", false)
          .value_or(std::nullopt);
  auto matched = matching_and_panel_expansion(MatchingStageInputs{
      persons, config.folders.input_dir, config.window, config.matching,
      config.models.bootstrap_seed, cohort_analysis_path, matrix->years, *matrix});
  if (!matched) return fail(matched.error());

  // The expanded-age panel, built as the stage builds its own matched panel.
  const MatchingRunOutput expanded_run =
      run_case_control_matching(persons, config.window, config.matching,
                                config.models.bootstrap_seed, config.window.expanded_max_age_dx);
  std::vector<PairIds> pair_ids;
  for (const MatchedPairRow& pair : expanded_run.pairs) {
    pair_ids.push_back(PairIds{pair.pair_id, pair.case_id, pair.control_id});
  }
  PersonYearPanel expanded_panel =
      expand_person_year_panel(expand_matched_pairs(persons, pair_ids), matrix->years,
                               config.window.follow_up_years, matched->censoring, *matrix);
  const std::vector<PersonYearPanelRow> expanded_rows = expanded_panel.take_rows();

  std::vector<Rerun> reruns;
  {
    // As the modeling stage re-runs it: one matching setting changed each time.
    const auto rerun = [&](const char* name, const MatchingSettings& matching) {
      reruns.push_back({name, run_case_control_matching(persons, config.window, matching,
                                                        config.models.bootstrap_seed,
                                                        config.window.primary_max_age_dx)});
    };
    MatchingSettings ratio_1 = config.matching;
    ratio_1.match_ratios = {1};
    rerun("matching_ratio_1", ratio_1);
    MatchingSettings ratio_2 = config.matching;
    ratio_2.match_ratios = {2};
    rerun("matching_ratio_2", ratio_2);
    MatchingSettings caliper_15 = config.matching;
    caliper_15.match_caliper_days = 15;
    rerun("matching_caliper_15", caliper_15);
  }

  std::error_code error;
  std::filesystem::create_directories(dump_dir, error);
  if (error) {
    std::cerr << "cannot create " << dump_dir << ": " << error.message() << "\n";
    return 1;
  }

  {
    std::ofstream out(dump_dir / "config.tsv", std::ios::binary);
    out << "key\tvalue\n";
    out << "bootstrap_iter\t" << config.models.bootstrap_iter << "\n";
    out << "bootstrap_seed\t" << config.models.bootstrap_seed << "\n";
    out << "cumulative_entry_end_year\t" << config.models.cumulative_entry_end_year << "\n";
    out << "primary_max_age_dx\t" << config.window.primary_max_age_dx << "\n";
    out << "expanded_max_age_dx\t" << config.window.expanded_max_age_dx << "\n";
    for (double rate : config.models.discount_rates)
      out << "discount_rate\t" << hex_float(rate) << "\n";
    // The component map's smallest key year; absent when the map is empty.
    const std::vector<std::int32_t> entry_years = matrix->entry_years();
    if (!matrix->empty() && !entry_years.empty()) {
      out << "component_min_year\t" << entry_years.front() << "\n";
    }
    out.flush();
    if (!out) return 1;
  }
  if (!write_rows(dump_dir / "panel_rows.tsv", matched->panel_rows)) return 1;
  if (!write_rows(dump_dir / "matched_panel_rows.tsv", matched->matched_panel_rows)) return 1;
  if (!write_rows(dump_dir / "expanded_panel_rows.tsv", expanded_rows)) return 1;
  {
    std::ofstream out(dump_dir / "matching_reruns.tsv", std::ios::binary);
    out << "analysis\tpairs\tmatched_cases\n";
    for (const Rerun& rerun : reruns) {
      out << rerun.analysis << '\t' << rerun.output.pairs.size() << '\t'
          << rerun.output.matched_case_ids.size() << "\n";
    }
    out.flush();
    if (!out) return 1;
  }
  return 0;
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: dump_matched_panel DUMP_DIR [corvane options...]\n";
    return 2;
  }
  corvane::init_logging();
  std::vector<std::string> words;
  words.emplace_back("corvane");
  for (int i = 2; i < argc; ++i) words.emplace_back(argv[i]);
  return corvane::run(argv[1], std::move(words));
}

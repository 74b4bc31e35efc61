#pragma once
// Inputs of the analysis summary for tests: a configuration, persons, a stage-6
// result with the counts the summary reads and panel rows of given years.

#include <cstdint>
#include <string>
#include <vector>

#include "analytics/matching/matching_stage.h"
#include "analytics/modeling/modeling_outputs.h"
#include "config/run_config.h"
#include "data_sources/person_record.h"
#include "disclosure_control/disclosure_check_row.h"
#include "reporting/analysis_summary_text.h"

namespace corvane::testing {

struct SummaryInputs {
  RunConfig config = RunConfig::defaults();
  std::vector<PersonRecord> persons;
  MatchingStageOutput matched;
  ModelingOutputs models;
  std::vector<DisclosureCheckRow> disclosure_rows;

  SummarySettings settings() const {
    return {config.folders, config.tariffs, config.window, config.disclosure};
  }

  SummaryInputs() {
    // The defaults (ages 0-5, follow-up 10, minimum cell 5) but for these.
    config.folders = FolderSettings::for_input("in", "out");
    config.tariffs.description = "Proxy tariffs";
    config.window.exposure_end_year = 2016;
  }

  // `count` persons, the first `cases` of them eligible cases.
  void add_persons(std::size_t count, std::size_t cases) {
    persons.resize(count);
    for (std::size_t i = 0; i < cases; ++i) matched.primary_cases.emplace_back(persons[i]);
  }

  void add_pair(const std::string& case_id, const std::string& control_id) {
    matched.matching.pairs.push_back(MatchedPairRow{
        case_id + "-" + std::to_string(matched.matching.pairs.size() + 1), case_id, control_id});
    matched.matching.matched_case_ids.insert(case_id);
    matched.matching.matched_control_ids.insert(control_id);
  }

  void add_panel_years(const std::vector<std::int32_t>& years) {
    for (const std::int32_t year : years) {
      PersonYearPanelRow row;
      row.year = year;
      matched.panel_rows.push_back(row);
    }
  }

  void add_disclosure(const std::string& file, const std::string& status) {
    DisclosureCheckRow row;
    row.file = file;
    row.status = status;
    disclosure_rows.push_back(row);
  }
};

}  // namespace corvane::testing

#pragma once
// Stage 6: primary cases, the primary matching run, the censoring map and the
// full-cohort and matched person-year panels.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analytics/matching/case_control_matching.h"
#include "analytics/panels/person_year_panel.h"
#include "analytics/panels/person_year_panel_expansion.h"
#include "common/pipeline_error.h"
#include "config/cohort_window.h"
#include "config/matching_settings.h"
#include "data_sources/censoring_map.h"
#include "data_sources/component_matrix.h"
#include "data_sources/person_record.h"

namespace corvane {

// What the driver lends the stage, all read-only.
struct MatchingStageInputs {
  const std::vector<PersonRecord>& persons;
  const std::filesystem::path& input_dir;  // the censoring inputs
  const CohortWindow& window;
  const MatchingSettings& matching;
  std::uint64_t seed;  // of the control draws
  const std::optional<std::filesystem::path>& cohort_analysis_path;
  const std::vector<std::int32_t>& years;
  const ComponentMatrix& components;
};

// The rows point into the two panels (their panel persons), into the driver's
// person list and into the component matrix; all of them live until the run ends.
struct MatchingStageOutput {
  std::vector<PersonRef> primary_cases;  // into the driver's person list
  MatchingRunOutput matching;
  CensoringMap censoring;
  PersonYearPanel full_panel;
  PersonYearPanel matched_panel;
  std::vector<PersonYearPanelRow> panel_rows;  // full cohort, then a copy of every matched row
  std::vector<PersonYearPanelRow> matched_panel_rows;
};

// Stage 6.
[[nodiscard]] Result<MatchingStageOutput> matching_and_panel_expansion(
    const MatchingStageInputs& inputs);

// "matching and panels prepared: primary_cases=... matched_pairs=... panel_rows=...
// matched_panel_rows=..."
std::string matching_stage_log_line(const MatchingStageOutput& output);

}  // namespace corvane

#pragma once
// Stage 6: matching and person-year panel expansion. Placeholder until the
// matching run and the panels exist: every list is empty. The row and map
// types below stand in for their real definitions.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "data_sources/component_matrix.h"
#include "data_sources/person_record.h"
#include "pipeline_error.h"
#include "run_config.h"

namespace corvane {

struct MatchedPairRow {};
struct MatchingOutcomeQcRow {};
struct MatchingBalanceRow {};

// The result of one matching run.
struct MatchingRunOutput {
  std::vector<MatchedPairRow> pairs;
  std::vector<MatchingOutcomeQcRow> stratum_qc;
  std::vector<MatchingBalanceRow> balance;
};

// Censor, death and emigration dates by person_id.
struct CensoringMap {};

// One person-year of the full or the matched panel.
struct PersonYearPanelRow {};

// What the driver lends the stage, all read-only.
struct MatchingStageInputs {
  const std::vector<PersonRecord>& persons;
  const RunConfig& config;
  const std::optional<std::filesystem::path>& cohort_analysis_path;
  const std::vector<std::int32_t>& years;
  const ComponentMap& components;
};

struct MatchingStageOutput {
  std::vector<const PersonRecord*> primary_cases;  // point into the driver's person list
  MatchingRunOutput matching;
  CensoringMap censoring;
  std::vector<PersonYearPanelRow> panel_rows;  // full cohort, then a copy of every matched row
  std::vector<PersonYearPanelRow> matched_panel_rows;
};

// Stage 6.
Result<MatchingStageOutput> matching_and_panel_expansion(const MatchingStageInputs& inputs);

}  // namespace corvane

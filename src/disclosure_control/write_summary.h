#pragma once
// Stage 13: the Markdown summary protocol_analysis_summary.md. Placeholder:
// writes nothing.

#include <vector>

#include "analytics/matching/matching_stage.h"
#include "analytics/modelling/modeling_stage.h"
#include "data_sources/person_record.h"
#include "disclosure_control/apply_disclosure_controls.h"
#include "pipeline_error.h"
#include "run_config.h"

namespace corvane {

// Stage 13.
Status write_summary(const RunConfig& config, const std::vector<PersonRecord>& persons,
                     const std::vector<PersonRef>& primary_cases,
                     const MatchingRunOutput& matching,
                     const std::vector<PersonYearPanelRow>& panel_rows,
                     const std::vector<PrimaryOutcomeRow>& primary_outcomes,
                     const std::vector<TwoPartModelRow>& annual_models,
                     const std::vector<TwoPartModelRow>& cumulative_models,
                     const std::vector<DisclosureCheckRow>& disclosure_rows);

}  // namespace corvane

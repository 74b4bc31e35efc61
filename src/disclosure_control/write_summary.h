#pragma once
// Stage 13: the Markdown summary protocol_analysis_summary.md. Placeholder:
// writes nothing.

#include <vector>

#include "analytics/matching/matching_stage.h"
#include "analytics/modelling/modeling_outputs.h"
#include "common/pipeline_error.h"
#include "config/run_config.h"
#include "data_sources/person_record.h"
#include "disclosure_control/apply_disclosure_controls.h"

namespace corvane {

// Stage 13.
[[nodiscard]] Status write_summary(const RunConfig& config,
                                   const std::vector<PersonRecord>& persons,
                                   const MatchingStageOutput& matched,
                                   const ModelingOutputs& models,
                                   const std::vector<DisclosureCheckRow>& disclosure_rows);

}  // namespace corvane

#pragma once
// The Markdown text of protocol_analysis_summary.md: the run's folders and
// tariff profile, cohort and matching counts, the latest panel year, one line per
// primary endpoint and per annual and cumulative model, and the disclosure counts.

#include <string>
#include <vector>

#include "analytics/matching/matching_stage.h"
#include "analytics/modeling/modeling_outputs.h"
#include "config/run_config.h"
#include "data_sources/person_record.h"
#include "disclosure_control/disclosure_check_row.h"

namespace corvane {

// The whole text, built in memory; cannot fail.
std::string analysis_summary_text(const RunConfig& config, const std::vector<PersonRecord>& persons,
                                  const MatchingStageOutput& matched, const ModelingOutputs& models,
                                  const std::vector<DisclosureCheckRow>& disclosure_rows);

}  // namespace corvane

#pragma once
// Stage 13: the Markdown summary protocol_analysis_summary.md in the output folder.

#include <vector>

#include "analytics/matching/matching_stage.h"
#include "analytics/modeling/modeling_outputs.h"
#include "common/open_folder.h"
#include "common/pipeline_error.h"
#include "data_sources/person_record.h"
#include "disclosure_control/disclosure_check_row.h"
#include "reporting/analysis_summary_text.h"

namespace corvane {

// Stage 13. The whole text is built first and then written in one go into the
// open `output_dir`, replacing any earlier file. Failure: Io when the file cannot be created or
// written; a file that cannot be opened (a folder of that name, say) is left unchanged.
[[nodiscard]] Status write_summary(const SummarySettings& settings, const OpenFolder& output_dir,
                                   const std::vector<PersonRecord>& persons,
                                   const MatchingStageOutput& matched,
                                   const ModelingOutputs& models,
                                   const std::vector<DisclosureCheckRow>& disclosure_rows);

}  // namespace corvane

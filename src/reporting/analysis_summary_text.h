#pragma once
// The Markdown text of protocol_analysis_summary.md: the run's folders and
// tariff profile, cohort and matching counts, the latest panel year, one line per
// primary endpoint and per annual and cumulative model, and the disclosure counts.

#include <string>
#include <vector>

#include "analytics/matching/matching_stage.h"
#include "analytics/modeling/modeling_outputs.h"
#include "config/cohort_window.h"
#include "config/disclosure_settings.h"
#include "config/folder_settings.h"
#include "config/tariff_settings.h"
#include "data_sources/person_record.h"
#include "disclosure_control/disclosure_check_row.h"

namespace corvane {

// The settings the summary states: the folders, the tariff profile, the case
// ages, follow-up and last exposure year, and the disclosure minimum.
struct SummarySettings {
  const FolderSettings& folders;
  const TariffSettings& tariffs;
  const CohortWindow& window;
  const DisclosureSettings& disclosure;
};

// The whole text, built in memory; cannot fail.
std::string analysis_summary_text(const SummarySettings& settings,
                                  const std::vector<PersonRecord>& persons,
                                  const MatchingStageOutput& matched, const ModelingOutputs& models,
                                  const std::vector<DisclosureCheckRow>& disclosure_rows);

}  // namespace corvane

#pragma once
// Stage 7: the descriptive cost aggregates of the full and matched panels.

#include <string>
#include <vector>

#include "analytics/descriptive/age_band_cost_row.h"
#include "analytics/descriptive/annual_cost_row.h"
#include "analytics/descriptive/annual_sex_cost_row.h"
#include "analytics/descriptive/component_cost_row.h"
#include "analytics/descriptive/component_gap_row.h"
#include "analytics/descriptive/gap_row.h"
#include "analytics/panels/person_year_panel.h"

namespace corvane {

// The seven lists, each in the order of its cell keys. Rows own their texts.
struct DescriptiveAggregates {
  std::vector<AnnualCostRow> annual_by_scd;
  std::vector<AnnualCostRow> followup_annual_by_scd;
  std::vector<ComponentCostRow> component_by_scd;
  std::vector<AgeBandCostRow> ageband_by_scd;
  std::vector<AnnualSexCostRow> annual_sex_by_scd;
  std::vector<GapRow> gap_by_scd;
  std::vector<ComponentGapRow> component_gap_by_scd;
};

// Reads every panel row (full-cohort rows followed by the matched copies) and
// builds the seven lists. Cannot fail: an empty panel gives seven empty lists.
DescriptiveAggregates build_descriptive_aggregates(
    const std::vector<PersonYearPanelRow>& panel_rows);

// The stage's closing INFO line, with the list lengths.
std::string descriptive_aggregates_log_line(const DescriptiveAggregates& aggregates);

}  // namespace corvane

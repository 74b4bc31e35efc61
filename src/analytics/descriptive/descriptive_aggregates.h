#pragma once
// Stage 7: the descriptive aggregates. Placeholder until the aggregates
// exist: every list is empty. The row types stand in for their real definitions.

#include <vector>

#include "analytics/matching/matching_stage.h"

namespace corvane {

struct AnnualCostRow {};
struct ComponentCostRow {};
struct AgeBandCostRow {};
struct AnnualSexCostRow {};
struct GapRow {};
struct ComponentGapRow {};

struct DescriptiveAggregates {
  std::vector<AnnualCostRow> annual_by_scd;
  std::vector<AnnualCostRow> followup_annual_by_scd;
  std::vector<ComponentCostRow> component_by_scd;
  std::vector<AgeBandCostRow> ageband_by_scd;
  std::vector<AnnualSexCostRow> annual_sex_by_scd;
  std::vector<GapRow> gap_by_scd;
  std::vector<ComponentGapRow> component_gap_by_scd;
};

// Stage 7. Never fails.
DescriptiveAggregates build_descriptive_aggregates(
    const std::vector<PersonYearPanelRow>& panel_rows);

}  // namespace corvane

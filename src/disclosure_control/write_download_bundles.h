#pragma once
// Stage 14: the two standardized download bundles. Placeholder: writes nothing.

#include <vector>

#include "analytics/descriptive/descriptive_aggregates.h"
#include "analytics/modelling/modeling_stage.h"
#include "pipeline_error.h"
#include "run_config.h"

namespace corvane {

// Stage 14.
Status write_standardized_download_bundles(
    const std::vector<AnnualCostRow>& annual_by_scd,
    const std::vector<AnnualCostRow>& followup_annual_by_scd,
    const std::vector<ComponentCostRow>& component_by_scd,
    const std::vector<AgeBandCostRow>& ageband_by_scd,
    const std::vector<AnnualSexCostRow>& annual_sex_by_scd, const std::vector<GapRow>& gap_by_scd,
    const std::vector<ComponentGapRow>& component_gap_by_scd, const RunConfig& config,
    const std::vector<PrimaryOutcomeRow>& primary_outcomes,
    const std::vector<TwoPartModelRow>& annual_models,
    const std::vector<TwoPartModelRow>& cumulative_models,
    const std::vector<TwoPartModelRow>& component_models,
    const std::vector<ModelInputDiagnosticsRow>& diagnostics,
    const std::vector<RobustnessRow>& robustness,
    const std::vector<ExpandedAgeResultRow>& expanded_age_rows);

}  // namespace corvane

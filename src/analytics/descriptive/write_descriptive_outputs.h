#pragma once
// Stage 8: the descriptive tables and the primary matching run's tables.

#include <vector>

#include "analytics/descriptive/descriptive_aggregates.h"
#include "analytics/matching/case_control_matching.h"
#include "analytics/matching/matching_balance.h"
#include "pipeline_error.h"
#include "run_config.h"

namespace corvane {

// Writes the eleven tables in their fixed order into `config.output_dir`; the
// first failing table ends the stage and the tables before it stay.
Status write_descriptive_outputs(const std::vector<AnnualCostRow>& annual_by_scd,
                                 const RunConfig& config,
                                 const std::vector<ComponentCostRow>& component_by_scd,
                                 const std::vector<AgeBandCostRow>& ageband_by_scd,
                                 const std::vector<GapRow>& gap_by_scd,
                                 const std::vector<AnnualSexCostRow>& annual_sex_by_scd,
                                 const std::vector<ComponentGapRow>& component_gap_by_scd,
                                 const std::vector<AnnualCostRow>& followup_annual_by_scd,
                                 const std::vector<MatchedPairRow>& pairs,
                                 const std::vector<MatchingOutcomeQcRow>& stratum_qc,
                                 const std::vector<MatchingBalanceRow>& balance);

}  // namespace corvane

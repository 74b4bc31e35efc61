#include "analytics/descriptive/write_descriptive_outputs.h"

namespace corvane {

Status write_descriptive_outputs(const std::vector<AnnualCostRow>& /*annual_by_scd*/,
                                 const RunConfig& /*config*/,
                                 const std::vector<ComponentCostRow>& /*component_by_scd*/,
                                 const std::vector<AgeBandCostRow>& /*ageband_by_scd*/,
                                 const std::vector<GapRow>& /*gap_by_scd*/,
                                 const std::vector<AnnualSexCostRow>& /*annual_sex_by_scd*/,
                                 const std::vector<ComponentGapRow>& /*component_gap_by_scd*/,
                                 const std::vector<AnnualCostRow>& /*followup_annual_by_scd*/,
                                 const std::vector<MatchedPairRow>& /*pairs*/,
                                 const std::vector<MatchingOutcomeQcRow>& /*stratum_qc*/,
                                 const std::vector<MatchingBalanceRow>& /*balance*/) {
  return {};
}

}  // namespace corvane

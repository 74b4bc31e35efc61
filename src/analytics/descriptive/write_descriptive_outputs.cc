#include "analytics/descriptive/write_descriptive_outputs.h"

#include "analytics/tables/write_csv_table.h"

namespace corvane {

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
                                 const std::vector<MatchingBalanceRow>& balance) {
  const auto& dir = config.output_dir;
  if (auto s = write_csv_table(dir, "descriptive_annual_by_scd", annual_by_scd); !s) return s;
  if (auto s = write_csv_table(dir, "descriptive_component_by_scd", component_by_scd); !s) return s;
  if (auto s = write_csv_table(dir, "descriptive_ageband_by_scd", ageband_by_scd); !s) return s;
  if (auto s = write_csv_table(dir, "descriptive_gap_by_scd", gap_by_scd); !s) return s;
  if (auto s = write_csv_table(dir, "descriptive_annual_sex_by_scd", annual_sex_by_scd); !s) {
    return s;
  }
  if (auto s = write_csv_table(dir, "descriptive_component_gap_by_scd", component_gap_by_scd); !s) {
    return s;
  }
  if (auto s = write_csv_table(dir, "descriptive_followup_annual_by_scd", followup_annual_by_scd);
      !s) {
    return s;
  }
  // The proxy table repeats the annual rows under the name downstream readers expect.
  if (auto s = write_csv_table(dir, "descriptive_proxy_annual_by_scd", annual_by_scd); !s) return s;
  if (auto s = write_csv_table(dir, "matched_pairs_from_r", pairs); !s) return s;
  if (auto s = write_csv_table(dir, "matching_outcome_qc_from_r", stratum_qc); !s) return s;
  return write_csv_table(dir, "matching_balance_from_r", balance);
}

}  // namespace corvane

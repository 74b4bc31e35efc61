#include "analytics/descriptive/write_descriptive_outputs.h"

#include "tables/write_csv_table.h"

namespace corvane {

Status write_descriptive_outputs(const DescriptiveAggregates& aggregates,
                                 const std::filesystem::path& dir,
                                 const MatchingRunOutput& matching) {
  if (auto s = write_csv_table(dir, "descriptive_annual_by_scd", aggregates.annual_by_scd); !s)
    return s;
  if (auto s = write_csv_table(dir, "descriptive_component_by_scd", aggregates.component_by_scd);
      !s)
    return s;
  if (auto s = write_csv_table(dir, "descriptive_ageband_by_scd", aggregates.ageband_by_scd); !s)
    return s;
  if (auto s = write_csv_table(dir, "descriptive_gap_by_scd", aggregates.gap_by_scd); !s) return s;
  if (auto s = write_csv_table(dir, "descriptive_annual_sex_by_scd", aggregates.annual_sex_by_scd);
      !s) {
    return s;
  }
  if (auto s =
          write_csv_table(dir, "descriptive_component_gap_by_scd", aggregates.component_gap_by_scd);
      !s) {
    return s;
  }
  if (auto s = write_csv_table(dir, "descriptive_followup_annual_by_scd",
                               aggregates.followup_annual_by_scd);
      !s) {
    return s;
  }
  // The proxy table repeats the annual rows under the name downstream readers expect.
  if (auto s = write_csv_table(dir, "descriptive_proxy_annual_by_scd", aggregates.annual_by_scd);
      !s)
    return s;
  if (auto s = write_csv_table(dir, "matched_pairs_from_r", matching.pairs); !s) return s;
  if (auto s = write_csv_table(dir, "matching_outcome_qc_from_r", matching.stratum_qc); !s)
    return s;
  return write_csv_table(dir, "matching_balance_from_r", matching.balance);
}

}  // namespace corvane

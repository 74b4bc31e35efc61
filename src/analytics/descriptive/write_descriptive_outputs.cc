/*
 * Writes the seven aggregate lists and then the matching run's pairs, stratum QC and balance as
 * CSV tables, one call per table in a fixed order. The first failing status is returned unchanged
 * and no later table is attempted, so a failure leaves the tables before it in place. The annual
 * list is written twice, under its own name and the proxy name.
 */
#include "analytics/descriptive/write_descriptive_outputs.h"

#include "tables/table_names.h"
#include "tables/write_csv_table.h"

namespace corvane {

Status write_descriptive_outputs(const DescriptiveAggregates& aggregates, const OpenFolder& dir,
                                 const MatchingRunOutput& matching) {
  // Each status lives only in its if statement, so the eleven checks cannot mix up their results.
  if (auto s = write_csv_table(dir, table_names::kDescriptiveAnnualByScd, aggregates.annual_by_scd);
      !s)
    return s;
  if (auto s = write_csv_table(dir, table_names::kDescriptiveComponentByScd,
                               aggregates.component_by_scd);
      !s)
    return s;
  if (auto s =
          write_csv_table(dir, table_names::kDescriptiveAgebandByScd, aggregates.ageband_by_scd);
      !s)
    return s;
  if (auto s = write_csv_table(dir, table_names::kDescriptiveGapByScd, aggregates.gap_by_scd); !s)
    return s;
  if (auto s = write_csv_table(dir, table_names::kDescriptiveAnnualSexByScd,
                               aggregates.annual_sex_by_scd);
      !s) {
    return s;
  }
  if (auto s = write_csv_table(dir, table_names::kDescriptiveComponentGapByScd,
                               aggregates.component_gap_by_scd);
      !s) {
    return s;
  }
  if (auto s = write_csv_table(dir, table_names::kDescriptiveFollowupAnnualByScd,
                               aggregates.followup_annual_by_scd);
      !s) {
    return s;
  }
  // The proxy table repeats the annual rows under the name downstream readers expect.
  if (auto s =
          write_csv_table(dir, table_names::kDescriptiveProxyAnnualByScd, aggregates.annual_by_scd);
      !s)
    return s;
  // The matching tables come after every descriptive one, so any descriptive failure leaves them
  // unwritten.
  if (auto s = write_csv_table(dir, table_names::kMatchedPairs, matching.pairs); !s) return s;
  if (auto s = write_csv_table(dir, table_names::kMatchingOutcomeQc, matching.stratum_qc); !s)
    return s;
  // The last table's status, success or failure, is the stage's result.
  return write_csv_table(dir, table_names::kMatchingBalance, matching.balance);
}

}  // namespace corvane

/*
 * Writes the stage's seven output lists as CSV tables into one open folder, each under its fixed
 * name, in a fixed order; each write's status is checked before the next starts, so the first
 * failure is returned and the tables after it are left unwritten.
 */
#include "analytics/modeling/write_modeling_outputs.h"

#include "tables/table_names.h"
#include "tables/write_csv_table.h"

namespace corvane {

Status write_modeling_outputs(const ModelingOutputs& outputs, const OpenFolder& dir) {
  if (auto s = write_csv_table(dir, table_names::kPrimaryOutcomes, outputs.primary_outcomes); !s)
    return s;
  if (auto s = write_csv_table(dir, table_names::kTwoPartAnnualModels, outputs.annual_models); !s)
    return s;
  if (auto s =
          write_csv_table(dir, table_names::kTwoPartCumulativeModels, outputs.cumulative_models);
      !s) {
    return s;
  }
  if (auto s = write_csv_table(dir, table_names::kTwoPartComponentModels, outputs.component_models);
      !s) {
    return s;
  }
  if (auto s = write_csv_table(dir, table_names::kModelInputDiagnostics, outputs.diagnostics); !s)
    return s;
  if (auto s = write_csv_table(dir, table_names::kRobustnessResults, outputs.robustness); !s)
    return s;
  // The last table's status, success included, is the stage's result.
  return write_csv_table(dir, table_names::kExpandedAgeResults, outputs.expanded_age_rows);
}

}  // namespace corvane

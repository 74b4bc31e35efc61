#include "analytics/modelling/write_modeling_outputs.h"

#include "analytics/tables/write_csv_table.h"

namespace corvane {

// The primary-outcome, model and diagnostics tables join here once their row
// types carry their columns.
Status write_modeling_outputs(const ModelingOutputs& outputs, const RunConfig& config) {
  const auto& dir = config.output_dir;
  if (auto s = write_csv_table(dir, "protocol_robustness_results", outputs.robustness); !s) return s;
  return write_csv_table(dir, "protocol_expanded_age_0_17_results", outputs.expanded_age_rows);
}

}  // namespace corvane

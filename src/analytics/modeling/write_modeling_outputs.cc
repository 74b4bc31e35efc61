#include "analytics/modeling/write_modeling_outputs.h"

#include "tables/write_csv_table.h"

namespace corvane {

Status write_modeling_outputs(const ModelingOutputs& outputs, const std::filesystem::path& dir) {
  if (auto s = write_csv_table(dir, "protocol_primary_outcomes", outputs.primary_outcomes); !s)
    return s;
  if (auto s = write_csv_table(dir, "protocol_two_part_annual_models", outputs.annual_models); !s)
    return s;
  if (auto s =
          write_csv_table(dir, "protocol_two_part_cumulative_models", outputs.cumulative_models);
      !s) {
    return s;
  }
  if (auto s = write_csv_table(dir, "protocol_two_part_component_models", outputs.component_models);
      !s) {
    return s;
  }
  if (auto s = write_csv_table(dir, "protocol_model_input_diagnostics", outputs.diagnostics); !s)
    return s;
  if (auto s = write_csv_table(dir, "protocol_robustness_results", outputs.robustness); !s)
    return s;
  return write_csv_table(dir, "protocol_expanded_age_0_17_results", outputs.expanded_age_rows);
}

}  // namespace corvane

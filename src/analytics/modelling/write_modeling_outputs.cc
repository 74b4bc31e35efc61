#include "analytics/modelling/write_modeling_outputs.h"

namespace corvane {

Status write_modeling_outputs(const std::vector<PrimaryOutcomeRow>& /*primary_outcomes*/,
                              const RunConfig& /*config*/,
                              const std::vector<TwoPartModelRow>& /*annual_models*/,
                              const std::vector<TwoPartModelRow>& /*cumulative_models*/,
                              const std::vector<TwoPartModelRow>& /*component_models*/,
                              const std::vector<ModelInputDiagnosticsRow>& /*diagnostics*/,
                              const std::vector<RobustnessRow>& /*robustness*/,
                              const std::vector<ExpandedAgeResultRow>& /*expanded_age_rows*/) {
  return {};
}

}  // namespace corvane

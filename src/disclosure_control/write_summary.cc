#include "disclosure_control/write_summary.h"

namespace corvane {

Status write_summary(const RunConfig& /*config*/, const std::vector<PersonRecord>& /*persons*/,
                     const std::vector<PersonRef>& /*primary_cases*/,
                     const MatchingRunOutput& /*matching*/,
                     const std::vector<PersonYearPanelRow>& /*panel_rows*/,
                     const std::vector<PrimaryOutcomeRow>& /*primary_outcomes*/,
                     const std::vector<TwoPartModelRow>& /*annual_models*/,
                     const std::vector<TwoPartModelRow>& /*cumulative_models*/,
                     const std::vector<DisclosureCheckRow>& /*disclosure_rows*/) {
  return {};
}

}  // namespace corvane

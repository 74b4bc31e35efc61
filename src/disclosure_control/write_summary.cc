#include "disclosure_control/write_summary.h"

namespace corvane {

Status write_summary(const RunConfig& /*config*/, const std::vector<PersonRecord>& /*persons*/,
                     const MatchingStageOutput& /*matched*/, const ModelingOutputs& /*models*/,
                     const std::vector<DisclosureCheckRow>& /*disclosure_rows*/) {
  return {};
}

}  // namespace corvane

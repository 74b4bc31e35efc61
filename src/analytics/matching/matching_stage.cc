#include "analytics/matching/matching_stage.h"

namespace corvane {

Result<MatchingStageOutput> matching_and_panel_expansion(const MatchingStageInputs& /*inputs*/) {
  return MatchingStageOutput{};
}

}  // namespace corvane

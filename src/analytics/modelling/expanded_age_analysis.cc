#include "analytics/modelling/expanded_age_analysis.h"

namespace corvane {

// Placeholder until the analysis exists.
std::vector<ExpandedAgeResultRow> build_expanded_age_rows(const ModelingStageInputs& /*inputs*/) {
  return {};
}

}  // namespace corvane

#include "analytics/modelling/robustness_analyses.h"

namespace corvane {

// Placeholder until the scenarios exist.
std::vector<RobustnessRow> build_robustness_rows(const ModelingStageInputs& /*inputs*/) {
  return {};
}

}  // namespace corvane

#pragma once
// The robustness scenarios of stage 9: capped and trimmed annual gaps, the
// look-back cutoff and the matching re-runs with other settings.

#include <vector>

#include "analytics/modeling/modeling_outputs.h"

namespace corvane {

std::vector<RobustnessRow> build_robustness_rows(const ModelingStageInputs& inputs);

}  // namespace corvane

#pragma once
// The expanded 0-17 diagnosis-age analysis of stage 9: a matching run with the
// wider age limit, its panel, and the mean annual cost per age band and group.

#include <vector>

#include "analytics/modeling/modeling_outputs.h"

namespace corvane {

std::vector<ExpandedAgeResultRow> build_expanded_age_rows(const ModelingStageInputs& inputs);

}  // namespace corvane

#pragma once
// The "scd" minus "non_scd" gaps, built from the finished annual and component
// lists (never from the panel rows).

#include <vector>

#include "analytics/descriptive/annual_cost_row.h"
#include "analytics/descriptive/component_cost_row.h"
#include "analytics/descriptive/component_gap_row.h"
#include "analytics/descriptive/gap_row.h"

namespace corvane {

// Three rows ("total_cost", "mean_cost_per_person_year", "mean_cost_per_person")
// per cohort type and year that has both groups, cohort type then year ascending.
std::vector<GapRow> build_gap_by_scd(const std::vector<AnnualCostRow>& annual_by_scd);

// One row per cohort type, year and component with an "scd" row, the non-scd
// total being 0 when that side is missing; components ordered by their text.
std::vector<ComponentGapRow> build_component_gap_by_scd(
    const std::vector<ComponentCostRow>& component_by_scd);

}  // namespace corvane

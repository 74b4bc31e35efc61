#pragma once
// The cost of each of the four cost components per cohort type, calendar year
// and group. Within one cohort type, year and group the components come in the
// fixed order "lpr", "lmdb", "primary_care", "hospital_drugs".

#include <vector>

#include "analytics/descriptive/annual_cost_row.h"
#include "analytics/descriptive/component_cost_row.h"
#include "analytics/panels/person_year_panel.h"

namespace corvane {

// `annual_by_scd` gives each group's annual total, the denominator of the shares.
std::vector<ComponentCostRow> build_component_by_scd(
    const std::vector<PersonYearPanelRow>& rows, const std::vector<AnnualCostRow>& annual_by_scd);

}  // namespace corvane

#pragma once
// The cost per age band, cohort type, calendar year and group. Age bands order
// by their text bytes: "0-5", "12-17", "18+", "6-11", "missing".

#include <vector>

#include "analytics/descriptive/age_band_cost_row.h"
#include "analytics/panels/person_year_panel.h"

namespace corvane {

std::vector<AgeBandCostRow> build_ageband_by_scd(const std::vector<PersonYearPanelRow>& rows);

}  // namespace corvane

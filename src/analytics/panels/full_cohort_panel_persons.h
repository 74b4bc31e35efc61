#pragma once
// The panel persons of the full cohort: every person of the run, exposed
// persons as cases from their first exposure date, everyone else as a control
// from the reference date.

#include <span>
#include <vector>

#include "analytics/panels/person_year_panel.h"
#include "config/cohort_window.h"
#include "data_sources/person_record.h"

namespace corvane {

// The full cohort's exposure test: the exposure flag, a first exposure date, a
// diagnosis age within [min_age_dx, primary_max_age_dx] and a first exposure
// year within the exposure window. A person without a birth year has no
// diagnosis age and so is not exposed here.
bool is_full_cohort_exposed(const PersonRecord& person, const CohortWindow& window);

// One panel person per person record, in person order. The panel persons point
// at the records, which must outlive them and every row expanded from them.
std::vector<PanelPerson> full_cohort_panel_persons(std::span<const PersonRecord> persons,
                                                   const CohortWindow& window);

}  // namespace corvane

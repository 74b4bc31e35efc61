/*
 * Turns each person record into one full-cohort panel person, in input order; the exposure test
 * picks the role and whether follow-up starts at the first exposure date or the reference date.
 */
#include "analytics/panels/full_cohort_panel_persons.h"

#include <string>

namespace corvane {
namespace {

// Both bounds are inclusive: with low 0 and high 17, a value of 17 passes and 18 fails.
bool within(std::int32_t value, std::int32_t low, std::int32_t high) {
  return low <= value && value <= high;
}

}  // namespace

bool is_full_cohort_exposed(const PersonRecord& person, const CohortWindow& window) {
  // Each has_value check precedes its dereference and && stops at the first false, so a missing
  // date, age or year makes the person a control.
  return person.is_scd && person.first_scd_date.has_value() && person.dx_age.has_value() &&
         within(*person.dx_age, window.min_age_dx, window.primary_max_age_dx) &&
         person.first_scd_year.has_value() &&
         within(*person.first_scd_year, window.exposure_start_year, window.exposure_end_year);
}

std::vector<PanelPerson> full_cohort_panel_persons(std::span<const PersonRecord> persons,
                                                   const CohortWindow& window) {
  std::vector<PanelPerson> panel;
  panel.reserve(persons.size());
  for (const PersonRecord& person : persons) {
    PanelPerson& entry = panel.emplace_back();
    entry.cohort_type = CohortType::Full;
    entry.panel_id = "full:" + person.person_id;
    entry.person = &person;
    if (is_full_cohort_exposed(person, window)) {
      entry.index_case = &person;
      entry.role = PanelRole::Case;
      entry.index_date = *person.first_scd_date;
      entry.is_scd = true;
    } else {
      entry.role = PanelRole::Control;
      entry.index_date = person.reference_date;
      entry.is_scd = false;
    }
    // Set after the branch so cases and controls alike take the year of the date chosen above.
    entry.index_year = static_cast<std::int32_t>(platform::year_of(entry.index_date));
  }
  return panel;
}

}  // namespace corvane

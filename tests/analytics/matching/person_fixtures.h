#pragma once
// Person records for the matching tests.

#include <string>

#include "config/run_config.h"
#include "data_sources/person_record.h"
#include "platform/calendar/date.h"

namespace corvane::testing {

inline platform::Date date(std::int64_t year, unsigned month, unsigned day) {
  return platform::Date{platform::days_from_civil(year, month, day)};
}

// A person born on `birth`, unexposed, in a family of its own.
inline PersonRecord person(std::string id, std::string sex, std::string municipality,
                           std::optional<platform::Date> birth) {
  PersonRecord record;
  record.person_id = id;
  record.sex = std::move(sex);
  record.municipality = std::move(municipality);
  record.region = "unknown";
  record.family_id = std::move(id);
  record.birth_date = birth;
  if (birth) record.birth_year = static_cast<std::int32_t>(platform::year_of(*birth));
  record.reference_date = birth.value_or(date(2000, 1, 1));
  return record;
}

// The same person with a first exposure diagnosis on `diagnosis`.
inline PersonRecord exposed(PersonRecord record, platform::Date diagnosis) {
  record.is_scd = true;
  record.first_scd_date = diagnosis;
  record.first_scd_year = static_cast<std::int32_t>(platform::year_of(diagnosis));
  if (record.birth_year) record.dx_age = *record.first_scd_year - *record.birth_year;
  return record;
}

// The configuration's defaults as far as matching reads them.
inline RunConfig matching_config() {
  RunConfig config;
  config.window.min_age_dx = 0;
  config.window.primary_max_age_dx = 5;
  config.window.expanded_max_age_dx = 17;
  config.window.exposure_start_year = 2001;
  config.window.exposure_end_year = 2024;
  config.matching.match_caliper_days = 31;
  config.matching.match_ratios = {4, 3, 2};
  config.models.bootstrap_seed = 42;
  return config;
}

}  // namespace corvane::testing

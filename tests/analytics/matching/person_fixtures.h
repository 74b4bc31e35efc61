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

// The default configuration: ages 0-5 (17 expanded), index years 2001-2024,
// caliper 31 days, ratios 4, 3, 2, seed 42.
inline RunConfig matching_config() { return RunConfig::defaults(); }

}  // namespace corvane::testing

#pragma once
// Person records of the panel tests.

#include <cstdint>
#include <optional>
#include <string>

#include "data_sources/person_record.h"
#include "support/test_dates.h"

namespace corvane::testing {

// A person without exposure, referenced on 1 January 2010.
inline PersonRecord person(std::string id, std::optional<std::int32_t> birth_year = 2005) {
  PersonRecord record;
  record.person_id = id;
  record.sex = "female";
  record.municipality = "m-" + id;
  record.region = "r-" + id;
  record.family_id = "f-" + id;
  record.birth_year = birth_year;
  if (birth_year) record.birth_date = civil(*birth_year, 3, 1);
  record.reference_date = civil(2010, 1, 1);
  return record;
}

// An exposed person first diagnosed on `first_scd`, with chapter "D57".
inline PersonRecord exposed(std::string id, platform::Date first_scd,
                            std::optional<std::int32_t> birth_year = 2005) {
  PersonRecord record = person(std::move(id), birth_year);
  record.is_scd = true;
  record.first_scd_date = first_scd;
  record.first_scd_chapter = "D57";
  record.first_scd_year = static_cast<std::int32_t>(platform::year_of(first_scd));
  if (birth_year) record.dx_age = *record.first_scd_year - *birth_year;
  return record;
}

}  // namespace corvane::testing

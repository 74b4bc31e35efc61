#pragma once
// One person of the cohort, joined from the cohort row and its exposure rows.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/calendar/date.h"

namespace corvane {

struct PersonRecord {
  std::string person_id;
  std::string sex;           // "female", "male" or "unknown"
  std::string municipality;  // "unknown" when the cohort row has none
  std::string region;        // "unknown" when the cohort row has none
  std::string family_id;     // the person's own id when the cohort row has none
  std::optional<std::string> first_scd_chapter;
  std::optional<std::int32_t> birth_year;
  std::optional<std::int32_t> first_scd_year;
  std::optional<std::int32_t> dx_age;  // first_scd_year - birth_year, when both are set
  std::optional<platform::Date> birth_date;
  platform::Date reference_date;
  std::optional<platform::Date> first_scd_date;
  bool is_scd = false;
};

}  // namespace corvane

#pragma once
// Who enters the cohort and for how long: calendar years kept, diagnosis ages
// of index cases, the window of index years and the follow-up length.

#include <cstdint>
#include <optional>

namespace corvane {

struct CohortWindow {
  std::optional<std::int32_t> min_year;  // none: no lower bound
  std::optional<std::int32_t> max_year;  // none: no upper bound
  std::int32_t min_age_dx = 0;           // no option sets it
  std::int32_t primary_max_age_dx = 5;
  std::int32_t expanded_max_age_dx = 17;
  std::int32_t exposure_start_year = 2001;
  std::int32_t exposure_end_year = 2024;
  std::int32_t follow_up_years = 10;

  bool operator==(const CohortWindow&) const = default;
};

}  // namespace corvane

#pragma once
// What the descriptive lists read from a panel row, and the keys of their cells.
//
// Keys order field by field: cohort type ("full" before "matched", the bytewise
// order of the texts, which the enum's order follows), years ascending, "non_scd"
// (is_scd false) before "scd", texts bytewise. Text fields are views of the
// panel's own texts; the rows outlive every cell.

#include <compare>
#include <cstdint>
#include <string_view>

#include "analytics/panels/person_year_panel.h"

namespace corvane {

// A row's cost: its person-year cost scaled by the share of the year covered.
inline double row_cost(const PersonYearPanelRow& row) {
  return row.total_cost() * row.year_fraction;
}

inline std::string_view group_text(bool is_scd) { return is_scd ? "scd" : "non_scd"; }

struct CohortYearKey {
  CohortType cohort_type = CohortType::Full;
  std::int32_t year = 0;
  auto operator<=>(const CohortYearKey&) const = default;
};

struct YearGroupKey {
  CohortType cohort_type = CohortType::Full;
  std::int32_t year = 0;
  bool is_scd = false;
  auto operator<=>(const YearGroupKey&) const = default;
};

// A year-and-group key with one text after it (a sex or an age band).
struct YearGroupTextKey {
  CohortType cohort_type = CohortType::Full;
  std::int32_t year = 0;
  bool is_scd = false;
  std::string_view text;
  auto operator<=>(const YearGroupTextKey&) const = default;
};

inline YearGroupKey year_group_key(const PersonYearPanelRow& row) {
  return {row.panel_person->cohort_type, row.year, row.is_scd()};
}

}  // namespace corvane

/*
 * Sums person-year panel rows into cells keyed by cohort type, year, group and age-band text. It
 * then emits one row per cell, in the map's key order, with the row count, total cost and cost per
 * covered person-year.
 */
#include "analytics/descriptive/age_band_costs.h"

#include <cstdint>
#include <map>
#include <string>

#include "analytics/descriptive/cell_keys.h"
#include "analytics/descriptive/guarded_division.h"

namespace corvane {

namespace {

struct AgeBandSums {
  std::uint64_t person_years = 0;
  double cost = 0;
  double weight = 0;
};

}  // namespace

std::vector<AgeBandCostRow> build_ageband_by_scd(const std::vector<PersonYearPanelRow>& rows) {
  std::map<YearGroupTextKey, AgeBandSums> cells;
  for (const PersonYearPanelRow& row : rows) {
    const YearGroupKey group_key = year_group_key(row);
    // The key holds a view of the row's age-band text, so the rows must outlive the map;
    // operator[] creates a zeroed cell the first time a key is seen.
    AgeBandSums& sums = cells[YearGroupTextKey{group_key.cohort_type, group_key.year,
                                               group_key.is_scd, row.age_band_name()}];
    sums.person_years += 1;
    sums.cost += row_cost(row);
    sums.weight += row.year_fraction;
  }

  std::vector<AgeBandCostRow> out;
  out.reserve(cells.size());
  for (const auto& [key, sums] : cells) {
    AgeBandCostRow& row = out.emplace_back();
    row.cohort_type = std::string(cohort_type_text(key.cohort_type));
    row.year = key.year;
    row.group = std::string(group_text(key.is_scd));
    row.age_band = std::string(key.text);
    row.person_years = sums.person_years;
    row.total_cost = sums.cost;
    // The mean divides by the summed year fractions, not by person_years: row costs 30 and 60 with
    // fractions 0.5 and 1 give 90 / 1.5 = 60.
    row.mean_cost = divide_if_positive(sums.cost, sums.weight);
  }
  return out;
}

}  // namespace corvane

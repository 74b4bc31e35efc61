/*
 * Splits the cost of each (cohort type, year, group) cell into four components. It sums every
 * row's component costs weighted by the row's year fraction, then writes four rows per cell in map
 * key order. Shares divide by the group's annual total, taken from the annual list built earlier.
 * Means divide by the cell's summed year fractions.
 */
#include "analytics/descriptive/component_costs.h"

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "analytics/descriptive/cell_keys.h"
#include "analytics/descriptive/guarded_division.h"

namespace corvane {

namespace {

constexpr std::size_t kComponentCount = 4;

constexpr std::array<std::string_view, kComponentCount> kComponentNames = {
    "lpr", "lmdb", "primary_care", "hospital_drugs"};

std::array<double, kComponentCount> component_costs(const PersonYearPanelRow& row) {
  return {row.lpr_cost(), row.lmdb_cost(), row.primary_care_cost(), row.hospital_drug_cost()};
}

// The four component cells of one key together with the key's weight sum.
struct ComponentSums {
  double weight = 0;
  std::array<double, kComponentCount> costs{};
};

}  // namespace

std::vector<ComponentCostRow> build_component_by_scd(
    const std::vector<PersonYearPanelRow>& rows, const std::vector<AnnualCostRow>& annual_by_scd) {
  // Every row touches all four components of its key, even with zero costs.
  std::map<YearGroupKey, ComponentSums> cells;
  for (const PersonYearPanelRow& row : rows) {
    ComponentSums& sums = cells[year_group_key(row)];
    sums.weight += row.year_fraction;
    const auto costs = component_costs(row);
    // Each component is weighted by the row's year fraction, just as row_cost weights the row's
    // total.
    for (std::size_t i = 0; i < kComponentCount; ++i) sums.costs[i] += costs[i] * row.year_fraction;
  }

  using AnnualKey = std::tuple<std::string_view, std::int32_t, std::string_view>;
  std::map<AnnualKey, double> annual_totals;
  for (const AnnualCostRow& annual : annual_by_scd) {
    // The keys are views into annual_by_scd's strings, so that list must outlive this map; a
    // duplicate key keeps the last row's total.
    annual_totals[AnnualKey{annual.cohort_type, annual.year, annual.group}] = annual.total_cost;
  }

  std::vector<ComponentCostRow> out;
  out.reserve(cells.size() * kComponentCount);
  for (const auto& [key, sums] : cells) {
    const std::string_view cohort = cohort_type_text(key.cohort_type);
    const std::string_view group = group_text(key.is_scd);
    const auto annual = annual_totals.find(AnnualKey{cohort, key.year, group});
    // A cell with no annual row gets a denominator of 0, which is left to divide_if_positive's
    // guard.
    const double group_total = annual == annual_totals.end() ? 0 : annual->second;
    for (std::size_t i = 0; i < kComponentCount; ++i) {
      ComponentCostRow& row = out.emplace_back();
      row.cohort_type = std::string(cohort);
      row.year = key.year;
      row.group = std::string(group);
      row.component = std::string(kComponentNames[i]);
      row.total_cost = sums.costs[i];
      row.share_of_group = divide_if_positive(sums.costs[i], group_total);
      row.mean_cost = divide_if_positive(sums.costs[i], sums.weight);
    }
  }
  return out;
}

}  // namespace corvane

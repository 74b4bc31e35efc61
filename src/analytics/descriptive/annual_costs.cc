/*
 * Builds the annual, follow-up-year and sex cost lists from person-year panel rows. For each list,
 * collect_cost_cells groups the rows into cells and sums each share key's cost. The cells are then
 * finished in parallel, and one output row is written per cell in key order. The three-argument
 * forms collect into caller-owned CostCellBuffers, so one list's cell spans stay valid only until
 * the next list collects into the same buffers. The two-argument forms make fresh buffers per
 * call.
 */
#include "analytics/descriptive/annual_costs.h"

#include <cstddef>
#include <string>

#include "analytics/descriptive/cell_keys.h"
#include "analytics/descriptive/cost_cells.h"
#include "analytics/descriptive/guarded_division.h"

namespace corvane {

namespace {

// The figures of every cell, in key order. Cells are finished independently
// (the median selects within one cell's costs), so they are spread over tasks.
std::vector<CostCellFigures> finish_cells(std::vector<CostCell>& cells) {
  // Sized up front so each task writes only its own slot.
  std::vector<CostCellFigures> figures(cells.size());
  const auto count = static_cast<std::ptrdiff_t>(cells.size());
#pragma omp taskloop default(none) shared(cells, figures, count) grainsize(1)
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    figures[static_cast<std::size_t>(i)] = cells[static_cast<std::size_t>(i)].finish();
  }
  return figures;
}

// Fills the cost columns shared by the annual and the sex rows.
template <typename Row>
void fill_cost_columns(Row& out, const CostCellFigures& figures, double share_denominator) {
  out.persons = figures.persons;
  out.person_years = figures.person_years;
  out.total_cost = figures.total_cost;
  out.mean_cost = figures.mean_cost;
  out.mean_cost_per_person = figures.mean_cost_per_person;
  out.median_cost = figures.median_cost;
  // A cell costing 200 in a share group totalling 800 gets a share of 0.25.
  out.share_of_total = divide_if_positive(figures.total_cost, share_denominator);
}

template <typename KeysOf>
std::vector<AnnualCostRow> build_year_cells(const std::vector<PersonYearPanelRow>& rows,
                                            const PanelIdNumbers& panel_ids,
                                            CostCellBuffers& buffers, KeysOf keys_of) {
  // The share key drops the group, so both groups of one cohort type and year divide by the same
  // denominator.
  auto cells = collect_cost_cells<YearGroupKey, CohortYearKey>(rows, panel_ids, keys_of, buffers);
  // Finishing reorders the costs and panel ids inside the shared buffers, so those buffers no
  // longer follow row order afterwards.
  const std::vector<CostCellFigures> figures = finish_cells(cells.cells);
  std::vector<AnnualCostRow> out;
  out.reserve(cells.keys.size());
  // keys, figures and share_denominators are parallel vectors indexed by cell number.
  for (std::size_t i = 0; i < cells.keys.size(); ++i) {
    const YearGroupKey& key = cells.keys[i];
    AnnualCostRow& row = out.emplace_back();
    row.cohort_type = std::string(cohort_type_text(key.cohort_type));
    row.year = key.year;
    row.group = std::string(group_text(key.is_scd));
    fill_cost_columns(row, figures[i], cells.share_denominators[i]);
  }
  return out;
}

}  // namespace

std::vector<AnnualCostRow> build_annual_by_scd(const std::vector<PersonYearPanelRow>& rows,
                                               const PanelIdNumbers& panel_ids,
                                               CostCellBuffers& buffers) {
  return build_year_cells(rows, panel_ids, buffers, [](const PersonYearPanelRow& row) {
    const CohortType cohort = row.panel_person->cohort_type;
    return std::pair{YearGroupKey{cohort, row.year, row.is_scd()}, CohortYearKey{cohort, row.year}};
  });
}

std::vector<AnnualCostRow> build_followup_annual_by_scd(const std::vector<PersonYearPanelRow>& rows,
                                                        const PanelIdNumbers& panel_ids,
                                                        CostCellBuffers& buffers) {
  return build_year_cells(rows, panel_ids, buffers, [](const PersonYearPanelRow& row) {
    const CohortType cohort = row.panel_person->cohort_type;
    // The follow-up year replaces the calendar year in both keys, so shares are of the cohort
    // type's follow-up year.
    const std::int32_t followup_year = row.followup_year();
    return std::pair{YearGroupKey{cohort, followup_year, row.is_scd()},
                     CohortYearKey{cohort, followup_year}};
  });
}

std::vector<AnnualSexCostRow> build_annual_sex_by_scd(const std::vector<PersonYearPanelRow>& rows,
                                                      const PanelIdNumbers& panel_ids,
                                                      CostCellBuffers& buffers) {
  auto cells = collect_cost_cells<YearGroupTextKey, YearGroupKey>(
      rows, panel_ids,
      [](const PersonYearPanelRow& row) {
        const YearGroupKey group_key = year_group_key(row);
        // The share key is the year-and-group key, so each sex's share is of its group's cost in
        // that year.
        return std::pair{
            YearGroupTextKey{group_key.cohort_type, group_key.year, group_key.is_scd, row.sex()},
            group_key};
      },
      buffers);
  const std::vector<CostCellFigures> figures = finish_cells(cells.cells);
  std::vector<AnnualSexCostRow> out;
  out.reserve(cells.keys.size());
  for (std::size_t i = 0; i < cells.keys.size(); ++i) {
    const YearGroupTextKey& key = cells.keys[i];
    AnnualSexCostRow& row = out.emplace_back();
    row.cohort_type = std::string(cohort_type_text(key.cohort_type));
    row.year = key.year;
    row.group = std::string(group_text(key.is_scd));
    row.sex = std::string(key.text);
    fill_cost_columns(row, figures[i], cells.share_denominators[i]);
  }
  return out;
}

std::vector<AnnualCostRow> build_annual_by_scd(const std::vector<PersonYearPanelRow>& rows,
                                               const PanelIdNumbers& panel_ids) {
  // The returned rows hold plain values, so nothing points into these buffers once this call ends.
  CostCellBuffers buffers;
  return build_annual_by_scd(rows, panel_ids, buffers);
}

std::vector<AnnualCostRow> build_followup_annual_by_scd(const std::vector<PersonYearPanelRow>& rows,
                                                        const PanelIdNumbers& panel_ids) {
  CostCellBuffers buffers;
  return build_followup_annual_by_scd(rows, panel_ids, buffers);
}

std::vector<AnnualSexCostRow> build_annual_sex_by_scd(const std::vector<PersonYearPanelRow>& rows,
                                                      const PanelIdNumbers& panel_ids) {
  CostCellBuffers buffers;
  return build_annual_sex_by_scd(rows, panel_ids, buffers);
}

}  // namespace corvane

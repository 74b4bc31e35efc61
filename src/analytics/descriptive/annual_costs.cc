#include "analytics/descriptive/annual_costs.h"

#include <cstddef>
#include <map>
#include <string>

#include "analytics/descriptive/cell_keys.h"
#include "analytics/descriptive/cost_cell.h"
#include "analytics/descriptive/guarded_division.h"

namespace corvane {

namespace {

// Cost cells in key order, each with the running sum of its share denominator:
// the row costs of every row under the cell's share key, added in input order.
template <typename CellKey, typename ShareKey>
class CostCells {
 public:
  struct Entry {
    CostCell cell;
    double* share_denominator = nullptr;
  };

  void add(const CellKey& key, const ShareKey& share_key, double cost, double weight,
           PanelIdNumber panel_id) {
    auto [it, created] = cells_.try_emplace(key);
    Entry& entry = it->second;
    // Map nodes never move (not even when the map itself is moved), so a cell
    // keeps a pointer to its denominator and a row needs one lookup, not two.
    if (created) entry.share_denominator = &share_denominators_[share_key];
    entry.cell.add(cost, weight, panel_id);
    *entry.share_denominator += cost;
  }

  std::map<CellKey, Entry>& cells() { return cells_; }

 private:
  std::map<CellKey, Entry> cells_;
  std::map<ShareKey, double> share_denominators_;
};

// One pass over the panel in input order; `keys_of(row)` gives the row's cell
// key and share key.
template <typename CellKey, typename ShareKey, typename KeysOf>
CostCells<CellKey, ShareKey> collect_cost_cells(const std::vector<PersonYearPanelRow>& rows,
                                                const PanelIdNumbers& panel_ids, KeysOf keys_of) {
  CostCells<CellKey, ShareKey> cells;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PersonYearPanelRow& row = rows[i];
    const auto [key, share_key] = keys_of(row);
    cells.add(key, share_key, row_cost(row), row.year_fraction, panel_ids.of_row(i));
  }
  return cells;
}

// The figures of every cell, in key order. Cells are finished independently
// (the median selects within one cell's costs), so they are spread over tasks.
template <typename Cells>
std::vector<CostCellFigures> finish_cells(Cells& cells) {
  std::vector<CostCell*> finishing;
  finishing.reserve(cells.size());
  for (auto& [key, entry] : cells) finishing.push_back(&entry.cell);
  std::vector<CostCellFigures> figures(finishing.size());
  const auto count = static_cast<std::ptrdiff_t>(finishing.size());
#pragma omp taskloop default(none) shared(finishing, figures, count) grainsize(1)
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    figures[static_cast<std::size_t>(i)] = finishing[static_cast<std::size_t>(i)]->finish();
  }
  return figures;
}

// Fills the cost columns shared by the annual and the sex rows.
template <typename Row, typename Entry>
void fill_cost_columns(Row& out, const Entry& entry, const CostCellFigures& figures) {
  out.persons = figures.persons;
  out.person_years = figures.person_years;
  out.total_cost = figures.total_cost;
  out.mean_cost = figures.mean_cost;
  out.mean_cost_per_person = figures.mean_cost_per_person;
  out.median_cost = figures.median_cost;
  out.share_of_total = divide_if_positive(figures.total_cost, *entry.share_denominator);
}

template <typename KeysOf>
std::vector<AnnualCostRow> build_year_cells(const std::vector<PersonYearPanelRow>& rows,
                                            const PanelIdNumbers& panel_ids, KeysOf keys_of) {
  auto cells = collect_cost_cells<YearGroupKey, CohortYearKey>(rows, panel_ids, keys_of);
  const std::vector<CostCellFigures> figures = finish_cells(cells.cells());
  std::vector<AnnualCostRow> out;
  out.reserve(cells.cells().size());
  for (const auto& [key, entry] : cells.cells()) {
    AnnualCostRow& row = out.emplace_back();
    row.cohort_type = std::string(cohort_type_text(key.cohort_type));
    row.year = key.year;
    row.group = std::string(group_text(key.is_scd));
    fill_cost_columns(row, entry, figures[out.size() - 1]);
  }
  return out;
}

}  // namespace

std::vector<AnnualCostRow> build_annual_by_scd(const std::vector<PersonYearPanelRow>& rows,
                                               const PanelIdNumbers& panel_ids) {
  return build_year_cells(rows, panel_ids, [](const PersonYearPanelRow& row) {
    const CohortType cohort = row.panel_person->cohort_type;
    return std::pair{YearGroupKey{cohort, row.year, row.is_scd()}, CohortYearKey{cohort, row.year}};
  });
}

std::vector<AnnualCostRow> build_followup_annual_by_scd(const std::vector<PersonYearPanelRow>& rows,
                                                        const PanelIdNumbers& panel_ids) {
  return build_year_cells(rows, panel_ids, [](const PersonYearPanelRow& row) {
    const CohortType cohort = row.panel_person->cohort_type;
    const std::int32_t followup_year = row.followup_year();
    return std::pair{YearGroupKey{cohort, followup_year, row.is_scd()},
                     CohortYearKey{cohort, followup_year}};
  });
}

std::vector<AnnualSexCostRow> build_annual_sex_by_scd(const std::vector<PersonYearPanelRow>& rows,
                                                      const PanelIdNumbers& panel_ids) {
  auto cells = collect_cost_cells<YearGroupTextKey, YearGroupKey>(
      rows, panel_ids, [](const PersonYearPanelRow& row) {
        const YearGroupKey group_key = year_group_key(row);
        return std::pair{
            YearGroupTextKey{group_key.cohort_type, group_key.year, group_key.is_scd, row.sex()},
            group_key};
      });
  const std::vector<CostCellFigures> figures = finish_cells(cells.cells());
  std::vector<AnnualSexCostRow> out;
  out.reserve(cells.cells().size());
  for (const auto& [key, entry] : cells.cells()) {
    AnnualSexCostRow& row = out.emplace_back();
    row.cohort_type = std::string(cohort_type_text(key.cohort_type));
    row.year = key.year;
    row.group = std::string(group_text(key.is_scd));
    row.sex = std::string(key.text);
    fill_cost_columns(row, entry, figures[out.size() - 1]);
  }
  return out;
}

}  // namespace corvane

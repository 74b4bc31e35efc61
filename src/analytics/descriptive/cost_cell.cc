/*
 * Finishes one cost cell into its output figures: it counts distinct panel ids, takes the median
 * of the row costs, and divides the cell total by its weight and by its person count.
 */
#include "analytics/descriptive/cost_cell.h"

#include "analytics/descriptive/guarded_division.h"
#include "analytics/descriptive/median.h"

namespace corvane {

CostCellFigures CostCell::finish() {
  CostCellFigures figures;
  figures.persons = count_distinct(panel_ids);
  figures.person_years = costs.size();
  figures.total_cost = total;
  figures.mean_cost = divide_if_positive(total, weight);
  figures.mean_cost_per_person = divide_if_positive(total, figures.persons);
  figures.median_cost = median_in_place(costs);
  return figures;
}

}  // namespace corvane

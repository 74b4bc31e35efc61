#pragma once
// The accumulator behind one cell of the annual, follow-up and sex cost lists.

#include <cstdint>
#include <vector>

#include "analytics/descriptive/panel_id_numbers.h"

namespace corvane {

// The figures a finished cost cell gives its output row.
struct CostCellFigures {
  std::uint64_t persons = 0;       // distinct panel ids
  std::uint64_t person_years = 0;  // panel rows, not a sum of year fractions
  double total_cost = 0;
  double mean_cost = 0;             // per covered person-year
  double mean_cost_per_person = 0;  // per distinct panel id
  double median_cost = 0;
};

struct CostCell {
  std::vector<double> costs;  // row costs in input order, for the median
  // Panel id numbers of the rows; a repeat of the last one is not stored again.
  std::vector<PanelIdNumber> panel_ids;
  double total = 0;   // row costs added in input order
  double weight = 0;  // year fractions added in input order

  void add(double row_cost, double row_weight, PanelIdNumber panel_id) {
    costs.push_back(row_cost);
    if (panel_ids.empty() || panel_ids.back() != panel_id) panel_ids.push_back(panel_id);
    total += row_cost;
    weight += row_weight;
  }

  // Computes the row figures; reorders `costs` and `panel_ids` in place.
  CostCellFigures finish();
};

}  // namespace corvane

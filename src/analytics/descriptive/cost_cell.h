#pragma once
// The accumulator behind one cell of the annual, follow-up and sex cost lists.

#include <cstdint>
#include <span>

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

// One cell's rows, held in buffers shared by every cell of a list.
struct CostCell {
  std::span<double> costs;             // row costs in input order, for the median
  std::span<PanelIdNumber> panel_ids;  // the rows' panel id numbers
  double total = 0;                    // row costs added in input order
  double weight = 0;                   // year fractions added in input order

  // Computes the row figures; reorders `costs` and `panel_ids` in place.
  CostCellFigures finish();
};

}  // namespace corvane

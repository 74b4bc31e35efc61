#pragma once
// The person-level rows of a cumulative outcome: one row per matched panel
// member, carrying the member's discounted total cost as its total_cost and
// follow-up year 0.

#include <cstdint>
#include <span>
#include <vector>

#include "analytics/modeling/panel_id_groups.h"
#include "analytics/panels/person_year_panel.h"
#include "data_sources/person_year_components.h"

namespace corvane {

// The rows point at `components`, so the struct is neither copied nor moved
// once filled.
struct CumulativePersonRows {
  std::vector<PersonYearComponents> components;
  std::vector<PersonYearPanelRow> rows;

  CumulativePersonRows() = default;
  CumulativePersonRows(const CumulativePersonRows&) = delete;
  CumulativePersonRows& operator=(const CumulativePersonRows&) = delete;
};

// One row per group of `rows` (groups from group_by_panel_id, in group order)
// whose first row's index year is at most `entry_end_year`: a copy of that first
// row whose total cost is the sum over the group, in row order from -0.0, of
// total_cost * year_fraction / (1 + rate)^followup_year, and whose follow-up
// year is 0 (its calendar year becomes the index year; nothing reads it). The
// total is carried as the hospital drug cost, the other three costs being
// -0.0; the counts stay those of the first row.
void build_cumulative_person_rows(std::span<const PersonYearPanelRow> rows,
                                  const PanelIdGroups& groups, double rate,
                                  std::int32_t entry_end_year, CumulativePersonRows& out);

}  // namespace corvane

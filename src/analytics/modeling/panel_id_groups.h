#pragma once
// Panel rows grouped by panel_id. Groups come in the order their first row
// appears and keep their rows in panel order, so everything summed or resampled
// over them is the same on every run.

#include <cstddef>
#include <span>
#include <vector>

#include "analytics/panels/person_year_panel.h"

namespace corvane {

struct PanelIdGroups {
  // groups[g] lists the positions (in the grouped list) of group g's rows.
  std::vector<std::vector<std::size_t>> groups;
};

// Groups every row of `rows`.
PanelIdGroups group_by_panel_id(std::span<const PersonYearPanelRow> rows);

// Groups only the rows whose position is listed in `positions` (in that order).
PanelIdGroups group_by_panel_id(std::span<const PersonYearPanelRow> rows,
                                std::span<const std::size_t> positions);

}  // namespace corvane

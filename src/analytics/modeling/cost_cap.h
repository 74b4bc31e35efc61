#pragma once
// The 99th-percentile cap of the matched rows' costs, as the robustness
// scenarios winsorize and trim at it.

#include <cstddef>
#include <span>

#include "analytics/panels/person_year_panel.h"

namespace corvane {

// The position of the cap among n ascending costs: (n - 1) × 0.99 rounded to
// the nearest integer, halves away from zero, and held to n - 1. With at most
// 51 costs this is the largest one. 0 when n is 0.
std::size_t cost_cap_index(std::size_t n);

// The cost at cost_cap_index(rows.size()) of the rows' total costs in ascending
// order. A NaN cost sorts after every number; equal costs keep their order.
// NaN without rows.
double cost_cap(std::span<const PersonYearPanelRow> rows);

}  // namespace corvane

#pragma once
// The calendar years of the component matrix and the --min-year/--max-year
// bounds applied to them.

#include <cstdint>
#include <vector>

#include "data_sources/component_matrix.h"

namespace corvane {

// The year of every entry, one per entry, in the matrix's first-touched order.
std::vector<std::int32_t> component_years(const ComponentMatrix& matrix);

// Each year that occurs among the entries, once, ascending: the same list as
// `component_years` sorted with repeats removed, without a pass over the
// entries (the matrix gathers its years as entries are created).
std::vector<std::int32_t> distinct_component_years(const ComponentMatrix& matrix);

// Keeps the years >= min_year, in their order.
void retain_years_at_least(std::vector<std::int32_t>& years, std::int32_t min_year);
// Keeps the years <= max_year, in their order.
void retain_years_at_most(std::vector<std::int32_t>& years, std::int32_t max_year);

// Removes every entry whose year is not one of `years`.
void retain_entries_with_allowed_year(ComponentMatrix& matrix,
                                      const std::vector<std::int32_t>& years);

}  // namespace corvane

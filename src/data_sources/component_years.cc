/*
 * Gives the matrix's years and applies the year bounds. component_years walks every entry with the
 * visitor the current pricing phase allows. The bound filters erase from a year list in place,
 * keeping order, and the other two functions pass straight to the matrix.
 */
#include "data_sources/component_years.h"

#include <algorithm>
#include <string_view>

namespace corvane {

std::vector<std::int32_t> component_years(const ComponentMatrix& matrix) {
  std::vector<std::int32_t> years;
  years.reserve(matrix.size());
  const auto add = [&](std::string_view, std::int32_t year, const auto&) { years.push_back(year); };
  // for_each and for_each_sums each throw std::logic_error in the wrong phase, so priced() picks
  // the allowed one; the lambda's auto parameter takes either record type.
  if (matrix.priced()) {
    matrix.for_each(add);
  } else {
    matrix.for_each_sums(add);
  }
  return years;
}

std::vector<std::int32_t> distinct_component_years(const ComponentMatrix& matrix) {
  return matrix.entry_years();
}

void retain_years_at_least(std::vector<std::int32_t>& years, std::int32_t min_year) {
  std::erase_if(years, [&](std::int32_t year) { return year < min_year; });
}

void retain_years_at_most(std::vector<std::int32_t>& years, std::int32_t max_year) {
  std::erase_if(years, [&](std::int32_t year) { return year > max_year; });
}

void retain_entries_with_allowed_year(ComponentMatrix& matrix,
                                      const std::vector<std::int32_t>& years) {
  matrix.retain_years(years);
}

}  // namespace corvane

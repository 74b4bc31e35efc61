#include "data_sources/component_years.h"

#include <algorithm>
#include <string_view>

namespace corvane {

std::vector<std::int32_t> component_years(const ComponentMatrix& matrix) {
  std::vector<std::int32_t> years;
  years.reserve(matrix.size());
  matrix.for_each([&](std::string_view, std::int32_t year, const PersonYearComponents&) {
    years.push_back(year);
  });
  return years;
}

std::vector<std::int32_t> distinct_component_years(const ComponentMatrix& matrix) {
  // A register spans a dozen years: keep a small sorted set and check the
  // previous entry's year first. Damaged inputs with thousands of distinct
  // years fall back to sorting one value per entry.
  constexpr std::size_t kSmallSet = 1024;
  std::vector<std::int32_t> seen;
  bool small = true;
  bool any = false;
  std::int32_t previous = 0;
  matrix.for_each([&](std::string_view, std::int32_t year, const PersonYearComponents&) {
    if (!small || (any && year == previous)) return;
    any = true;
    previous = year;
    const auto at = std::lower_bound(seen.begin(), seen.end(), year);
    if (at != seen.end() && *at == year) return;
    if (seen.size() == kSmallSet) {
      small = false;
      return;
    }
    seen.insert(at, year);
  });
  if (small) return seen;

  std::vector<std::int32_t> years = component_years(matrix);
  std::sort(years.begin(), years.end());
  years.erase(std::unique(years.begin(), years.end()), years.end());
  return years;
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

#include "data_sources/finish_component_matrix.h"

#include <fmt/format.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdint>
#include <utility>
#include <vector>

#include "data_sources/component_pricing.h"
#include "data_sources/component_years.h"

namespace corvane {
namespace {

// "1234567" -> "1,234,567".
std::string format_count_with_thousands_separators(std::uint64_t count) {
  const std::string digits = std::to_string(count);
  std::string text;
  text.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
    text.push_back(digits[i]);
  }
  return text;
}

}  // namespace

Status finish_component_matrix(ComponentMatrix& matrix, const CohortWindow& window,
                               const TariffWeights& weights) {
  apply_tariff_weights(matrix, weights);
  if (matrix.empty()) {
    return fail(PipelineError::missing_input(
        "No component person-year rows found from LPR/LMDB/primary/hospital inputs"));
  }

  std::vector<std::int32_t> years = distinct_component_years(matrix);
  const std::size_t years_in_data = years.size();
  if (window.min_year) retain_years_at_least(years, *window.min_year);
  if (window.max_year) retain_years_at_most(years, *window.max_year);
  if (years.empty()) {
    return fail(PipelineError::invalid_argument(
        "No valid years remain after --min-year/--max-year filtering"));
  }

  // With every year kept no entry goes: skip a pass over ten million entries.
  if (years.size() != years_in_data) retain_entries_with_allowed_year(matrix, years);
  matrix.years = std::move(years);
#if defined(__GLIBC__)
  // The inputs' buffers are gone, but the allocator keeps the free memory of
  // the reading threads for reuse that will not come: give it back.
  malloc_trim(0);
#endif
  return {};
}

std::string prepared_component_matrix_message(const ComponentMatrix& matrix) {
  return prepared_component_matrix_message(matrix.size(), matrix.years.size());
}

std::string prepared_component_matrix_message(std::uint64_t person_year_rows, std::size_t years) {
  return fmt::format("prepared component matrix: person_year_rows={} years={}",
                     format_count_with_thousands_separators(person_year_rows), years);
}

}  // namespace corvane

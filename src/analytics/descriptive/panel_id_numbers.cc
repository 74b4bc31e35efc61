#include "analytics/descriptive/panel_id_numbers.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace corvane {

PanelIdNumbers::PanelIdNumbers(const std::vector<PersonYearPanelRow>& rows) {
  // A panel person's rows are consecutive, so a text is looked up once per run
  // of rows of the same person, not once per row.
  std::size_t runs = 0;
  const PanelPerson* previous_person = nullptr;
  for (const PersonYearPanelRow& row : rows) {
    runs += row.panel_person != previous_person ? 1 : 0;
    previous_person = row.panel_person;
  }
  std::unordered_map<std::string_view, PanelIdNumber> by_text;
  by_text.reserve(runs);
  row_numbers_.reserve(rows.size());
  previous_person = nullptr;
  PanelIdNumber previous_number = 0;
  for (const PersonYearPanelRow& row : rows) {
    if (row.panel_person != previous_person) {
      const auto next = static_cast<PanelIdNumber>(by_text.size());
      previous_number = by_text.try_emplace(row.panel_id(), next).first->second;
      previous_person = row.panel_person;
    }
    row_numbers_.push_back(previous_number);
  }
  distinct_count_ = by_text.size();
}

std::uint64_t count_distinct(std::vector<PanelIdNumber>& numbers) {
  if (!std::is_sorted(numbers.begin(), numbers.end())) std::sort(numbers.begin(), numbers.end());
  return static_cast<std::uint64_t>(
      std::distance(numbers.begin(), std::unique(numbers.begin(), numbers.end())));
}

}  // namespace corvane

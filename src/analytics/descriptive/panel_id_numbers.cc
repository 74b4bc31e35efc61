#include "analytics/descriptive/panel_id_numbers.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "data_sources/id_index_table.h"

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
  // The distinct texts by number, found through a flat table of their numbers.
  std::vector<std::string_view> texts;
  IndexTable by_text;
  by_text.reserve(runs);
  row_numbers_.reserve(rows.size());
  previous_person = nullptr;
  PanelIdNumber previous_number = 0;
  for (const PersonYearPanelRow& row : rows) {
    if (row.panel_person != previous_person) {
      const std::string_view text = row.panel_id();
      if (texts.size() >= kNoIndex) throw std::length_error("panel id numbers: too many panel ids");
      const auto next = static_cast<PanelIdNumber>(texts.size());
      const auto [number, added] = by_text.find_or_insert(
          hash_id_text(text), next,
          [&](std::uint32_t known) { return same_id_text(texts[known], text); });
      if (added) texts.push_back(text);
      previous_number = number;
      previous_person = row.panel_person;
    }
    row_numbers_.push_back(previous_number);
  }
  distinct_count_ = texts.size();
}

std::uint64_t count_distinct(std::vector<PanelIdNumber>& numbers) {
  if (!std::is_sorted(numbers.begin(), numbers.end())) std::sort(numbers.begin(), numbers.end());
  return static_cast<std::uint64_t>(
      std::distance(numbers.begin(), std::unique(numbers.begin(), numbers.end())));
}

}  // namespace corvane

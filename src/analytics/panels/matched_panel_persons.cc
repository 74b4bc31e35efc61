#include "analytics/panels/matched_panel_persons.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/parallel_positions.h"

namespace corvane {
namespace {

PanelPerson matched_panel_person(const PairIds& pair, const PersonRecord& index_case,
                                 const PersonRecord& own, PanelRole role) {
  PanelPerson entry;
  entry.cohort_type = CohortType::Matched;
  entry.panel_id = std::string("matched:").append(pair.pair_id);
  entry.panel_id.append(role == PanelRole::Case ? ":case" : ":control");
  entry.person = &own;
  entry.index_case = &index_case;
  entry.role = role;
  entry.index_date = *index_case.first_scd_date;
  entry.index_year = static_cast<std::int32_t>(platform::year_of(entry.index_date));
  entry.is_scd = role == PanelRole::Case;
  return entry;
}

}  // namespace

std::vector<PanelPerson> expand_matched_pairs(std::span<const PersonRecord> persons,
                                              std::span<const PairIds> pairs) {
  // Only the ids the pairs name are looked up, so the map is as small as the
  // pairs and not the cohort; one pass over the persons fills it, a later
  // record of an id replacing an earlier one. Lookup only: the result follows
  // the pair order.
  std::unordered_map<std::string_view, const PersonRecord*> by_id;
  by_id.reserve(2 * pairs.size());
  for (const PairIds& pair : pairs) {
    by_id.try_emplace(pair.case_id, nullptr);
    by_id.try_emplace(pair.control_id, nullptr);
  }
  if (!by_id.empty()) {
    // The persons are searched on every thread (the map is only read); the
    // records found are then taken in person order, so the later of two
    // records with one id wins whatever the thread count.
    const std::vector<std::size_t> named = positions_where(
        persons, [&](const PersonRecord& person) { return by_id.contains(person.person_id); });
    for (const std::size_t i : named) by_id.find(persons[i].person_id)->second = &persons[i];
  }
  const auto find = [&](std::string_view id) { return by_id.find(id)->second; };

  std::vector<PanelPerson> panel;
  panel.reserve(2 * pairs.size());
  for (const PairIds& pair : pairs) {
    const PersonRecord* index_case = find(pair.case_id);
    const PersonRecord* control = find(pair.control_id);
    if (!index_case || !control || !index_case->first_scd_date) continue;
    panel.push_back(matched_panel_person(pair, *index_case, *index_case, PanelRole::Case));
    panel.push_back(matched_panel_person(pair, *index_case, *control, PanelRole::Control));
  }
  return panel;
}

}  // namespace corvane

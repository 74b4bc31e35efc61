/*
 * Keeps censoring dates per person id. An existing entry is overwritten in place, and the id text
 * is copied into the map only when the entry is new. A lookup returns a pointer into the map, or
 * null when the id has no entry.
 */
#include "data_sources/censoring_map.h"

#include <string>

namespace corvane {

void CensoringMap::insert_or_assign(std::string_view person_id, const CensorDates& dates) {
  if (const auto found = entries_.find(person_id); found != entries_.end()) {
    found->second = dates;
    return;
  }
  entries_.emplace(std::string(person_id), dates);
}

const CensorDates* CensoringMap::find(std::string_view person_id) const {
  const auto found = entries_.find(person_id);
  return found == entries_.end() ? nullptr : &found->second;
}

std::optional<platform::Date> CensoringMap::censor_date_of(std::string_view person_id) const {
  const CensorDates* dates = find(person_id);
  return dates ? dates->censor_date : std::nullopt;
}

}  // namespace corvane

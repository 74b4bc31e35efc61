#include "data_sources/person_index.h"

namespace corvane {

const PersonRecord* PersonIndex::find(const std::string& person_id) const {
  const auto it = by_id.find(person_id);
  return it == by_id.end() ? nullptr : &it->second;
}

PersonIndex build_person_index(const std::vector<PersonRecord>& persons) {
  PersonIndex index;
  index.by_id.reserve(persons.size());
  for (const PersonRecord& person : persons) index.by_id.insert_or_assign(person.person_id, person);
  return index;
}

}  // namespace corvane

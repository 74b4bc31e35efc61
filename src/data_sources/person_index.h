#pragma once
// The persons keyed by person_id, for lookups by later stages.

#include <string>
#include <unordered_map>
#include <vector>

#include "data_sources/person_record.h"

namespace corvane {

struct PersonIndex {
  std::unordered_map<std::string, PersonRecord> by_id;  // copies of the records

  const PersonRecord* find(const std::string& person_id) const;
};

// One entry per record, in order; a later record with the same id replaces
// the earlier one. Never fails.
PersonIndex build_person_index(const std::vector<PersonRecord>& persons);

}  // namespace corvane

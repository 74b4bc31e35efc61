#pragma once
// The persons keyed by person_id, for lookups by later stages.
//
// At national scale the index copies nothing: it is a flat table of positions
// in the person list, which the driver keeps in place for the whole run. The
// list must outlive the index and not change while the index is used.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "data_sources/id_index_table.h"
#include "data_sources/person_record.h"

namespace corvane {

class PersonIndex {
 public:
  PersonIndex() = default;
  // One entry per distinct id; of records with the same id the last one counts.
  explicit PersonIndex(std::span<const PersonRecord> persons);

  // The record of `person_id`, or null.
  const PersonRecord* find(std::string_view person_id) const;
  // Distinct ids.
  std::size_t size() const { return positions_.size(); }

 private:
  std::span<const PersonRecord> persons_;
  IndexTable positions_;  // hash of person_id -> position in persons_
};

// One entry per record, in order; a later record with the same id replaces
// the earlier one. Never fails. The index refers to `persons` in place.
PersonIndex build_person_index(const std::vector<PersonRecord>& persons);
// An index of a temporary list would point at freed records.
PersonIndex build_person_index(std::vector<PersonRecord>&& persons) = delete;

}  // namespace corvane

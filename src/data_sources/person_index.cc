#include "data_sources/person_index.h"

#include <array>
#include <cstdint>
#include <stdexcept>

namespace corvane {

PersonIndex::PersonIndex(std::span<const PersonRecord> persons) : persons_(persons) {
  // Positions are 32-bit, as everywhere else persons are counted.
  if (persons.size() >= kNoIndex) {
    throw std::length_error("person index: more than 2^32 - 2 persons");
  }
  positions_.reserve(persons_.size());
  // From the last record back: the first one inserted for an id is its latest.
  // The slots of a group of records are fetched together: one by one, each
  // insertion would wait for main memory by itself.
  constexpr std::size_t kGroup = 16;
  std::array<std::uint32_t, kGroup> hashes;
  for (std::size_t end = persons_.size(); end > 0;) {
    const std::size_t begin = end > kGroup ? end - kGroup : 0;
    for (std::size_t at = begin; at < end; ++at) {
      hashes[at - begin] = hash_id_text(persons_[at].person_id);
      positions_.prefetch(hashes[at - begin]);
    }
    for (std::size_t at = end; at-- > begin;) {
      const std::string_view id = persons_[at].person_id;
      positions_.find_or_insert(
          hashes[at - begin], static_cast<std::uint32_t>(at),
          [&](std::uint32_t other) { return same_id_text(persons_[other].person_id, id); });
    }
    end = begin;
  }
}

const PersonRecord* PersonIndex::find(std::string_view person_id) const {
  const std::uint32_t at = positions_.find(hash_id_text(person_id), [&](std::uint32_t other) {
    return same_id_text(persons_[other].person_id, person_id);
  });
  return at == kNoIndex ? nullptr : &persons_[at];
}

PersonIndex build_person_index(const std::vector<PersonRecord>& persons) {
  return PersonIndex(persons);
}

}  // namespace corvane

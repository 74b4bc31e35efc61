#pragma once
// The costed person-year components of the run, keyed by (person id, year).
//
// Person ids are interned once: the map is keyed by a 32-bit id index and the
// year, so a national register's hundred million input rows never allocate a
// string per row. Nothing takes an order from the map's internals: `for_each`
// visits entries in first-touched order, which depends only on the inputs.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "data_sources/person_year_components.h"

namespace corvane {

using PersonId = std::uint32_t;

class ComponentMatrix {
 public:
  ComponentMatrix();
  ~ComponentMatrix();
  ComponentMatrix(ComponentMatrix&&) noexcept;
  ComponentMatrix& operator=(ComponentMatrix&&) noexcept;

  // The entry of (person_id, year), created all-zero when first touched.
  PersonYearComponents& find_or_create(std::string_view person_id, std::int32_t year);
  // The entry of (person_id, year), or null when there is none.
  const PersonYearComponents* find(std::string_view person_id, std::int32_t year) const;
  // The interned id of a person, or none when no entry ever named the person.
  std::optional<PersonId> find_person(std::string_view person_id) const;
  // The entry of an interned person and a year, or null.
  const PersonYearComponents* find(PersonId person, std::int32_t year) const;

  std::size_t size() const;
  bool empty() const { return size() == 0; }

  // Visits (person id text, year, components) in first-touched order.
  template <typename Visit>
  void for_each(Visit&& visit) const;
  template <typename Visit>
  void for_each_mutable(Visit&& visit);

  // Removes every entry whose year is not in `kept_years` (ascending).
  void retain_years(const std::vector<std::int32_t>& kept_years);

  // Distinct years of the entries, ascending (kept years after filtering).
  std::vector<std::int32_t> years;

 private:
  struct Entry {
    PersonId person;
    std::int32_t year;
    PersonYearComponents values;
  };
  std::string_view person_text(PersonId person) const;
  const std::vector<Entry>& entries() const;
  std::vector<Entry>& entries();

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

template <typename Visit>
void ComponentMatrix::for_each(Visit&& visit) const {
  for (const Entry& entry : entries()) visit(person_text(entry.person), entry.year, entry.values);
}

template <typename Visit>
void ComponentMatrix::for_each_mutable(Visit&& visit) {
  for (Entry& entry : entries()) visit(person_text(entry.person), entry.year, entry.values);
}

}  // namespace corvane

#pragma once
// The costed person-year components of the run, keyed by (person id, year).
//
// Sized for national registers (a million persons, ten million person-years,
// a hundred million input rows):
// - person ids are interned once into one text buffer; the map is keyed by the
//   32-bit id index and the year, so no input row allocates a string;
// - ids are found through a flat open-addressing table of 32-bit indices;
// - entries live in fixed-size chunks, so growing never copies them and a
//   pointer to an entry stays valid until `retain_years` removes an entry;
// - the distinct years of the entries are gathered as entries are created, so
//   listing them, or finding that year bounds remove nothing, needs no pass;
// - each person lists its years and their entries in one shared pool, and a
//   lookup remembers the last person and tries the person interned after the
//   last one found again: inputs sorted by person, read one after another,
//   touch memory almost only in order (any order is correct);
// - a batch of rows fetches the memory of a group of id lookups at once, so
//   input in random order waits for main memory once per group, not once per
//   row.
// Nothing takes an order from the tables: `for_each` visits entries in
// first-touched order, which depends only on the inputs.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "data_sources/person_year_components.h"

namespace corvane {

using PersonId = std::uint32_t;

class ComponentMatrix {
 public:
  ComponentMatrix();
  ~ComponentMatrix();
  // A moved-from matrix may only be destroyed or assigned to.
  ComponentMatrix(ComponentMatrix&&) noexcept;
  ComponentMatrix& operator=(ComponentMatrix&&) noexcept;

  // The entry of (person_id, year), created all-zero when first touched.
  PersonYearComponents& find_or_create(std::string_view person_id, std::int32_t year);
  // find_or_create for the rows of a batch, in order: `entries[i]` becomes the
  // entry of (person_ids[i], row_years[i]). Rows in no particular order run
  // several times faster than one by one, as the memory of a group of rows is
  // fetched together. Spans of different lengths throw std::invalid_argument.
  void find_or_create_batch(std::span<const std::string_view> person_ids,
                            std::span<const std::int32_t> row_years,
                            std::span<PersonYearComponents*> entries);
  // The entry of (person_id, year), or null when there is none.
  const PersonYearComponents* find(std::string_view person_id, std::int32_t year) const;
  // The interned id of a person, or none when no entry ever named the person.
  std::optional<PersonId> find_person(std::string_view person_id) const;
  // The entry of an interned person and a year, or null.
  const PersonYearComponents* find(PersonId person, std::int32_t year) const;

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  // Interned persons, including those whose entries were all removed.
  std::size_t person_count() const;
  // Bytes held on the heap by the matrix (entries, tables, id texts).
  std::size_t memory_bytes() const;

  // Visits (person id text, year, components) in first-touched order.
  template <typename Visit>
  void for_each(Visit&& visit) const;
  template <typename Visit>
  void for_each_mutable(Visit&& visit);
  // As for_each_mutable, with fixed chunks of entries spread over the OpenMP
  // threads: for a visit that changes nothing but the components it is given.
  template <typename Visit>
  void for_each_mutable_in_parallel(Visit&& visit);

  // The distinct years of the current entries, ascending.
  std::vector<std::int32_t> entry_years() const;

  // Removes every entry whose year is not in `kept_years` (any order). The
  // remaining entries keep their order; pointers to entries are invalidated
  // when any entry is removed. When every entry's year is kept, nothing is
  // visited.
  void retain_years(const std::vector<std::int32_t>& kept_years);

  // The stage's year list: set once by finish_component_matrix to the kept
  // years, ascending.
  std::vector<std::int32_t> years;

 private:
  struct Entry {
    PersonId person;
    std::int32_t year;
    PersonYearComponents values;
  };
  std::string_view person_text(PersonId person) const;
  std::size_t chunk_count() const;
  std::span<Entry> chunk(std::size_t index) const;

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

template <typename Visit>
void ComponentMatrix::for_each(Visit&& visit) const {
  for (std::size_t c = 0; c < chunk_count(); ++c) {
    for (const Entry& entry : chunk(c)) visit(person_text(entry.person), entry.year, entry.values);
  }
}

template <typename Visit>
void ComponentMatrix::for_each_mutable(Visit&& visit) {
  for (std::size_t c = 0; c < chunk_count(); ++c) {
    for (Entry& entry : chunk(c)) visit(person_text(entry.person), entry.year, entry.values);
  }
}

template <typename Visit>
void ComponentMatrix::for_each_mutable_in_parallel(Visit&& visit) {
  const auto count = static_cast<std::ptrdiff_t>(chunk_count());
#pragma omp parallel for schedule(dynamic) default(none) shared(count, visit)
  for (std::ptrdiff_t c = 0; c < count; ++c) {
    for (Entry& entry : chunk(static_cast<std::size_t>(c))) {
      visit(person_text(entry.person), entry.year, entry.values);
    }
  }
}

}  // namespace corvane

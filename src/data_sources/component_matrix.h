#pragma once
// The costed person-year components of the run, keyed by (person id, year).
//
// Sized for national registers (a million persons, ten million person-years,
// a hundred million input rows):
// - person ids are interned once into one text buffer; the map is keyed by the
//   32-bit id index and the year, so no input row allocates a string;
// - ids are found through a flat open-addressing table of 32-bit indices;
// - entries live in fixed-size chunks, so growing never copies them and a
//   pointer to an entry stays valid until `retain_years` removes an entry
//   (pricing leaves every entry where it is);
// - an entry is 104 bytes: the priced record stores no total, and the sums
//   that only pricing reads live in the memory the priced record takes over;
// - the distinct years of the entries are gathered as entries are created, so
//   listing them, or finding that year bounds remove nothing, needs no pass;
// - once priced, each person's years are indexed from its first year on, so
//   that the later stages find an entry with one read;
// - each person lists its years and their entries in one shared pool, and a
//   lookup remembers the last person and tries the person interned after the
//   last one found again: inputs sorted by person, read one after another,
//   touch memory almost only in order (any order is correct);
// - a batch of rows fetches the memory of a group of id lookups at once, so
//   input in random order waits for main memory once per group, not once per
//   row.
// Nothing takes an order from the tables: the visits go through entries in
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

  // An entry holds the sums of its person-year until `price_entries` turns
  // them into the priced record, in the same memory. The calls for sums throw
  // std::logic_error once the entries are priced, those for priced records
  // before.
  bool priced() const;

  // The sums of (person_id, year), created all-zero when first touched.
  PersonYearSums& find_or_create(std::string_view person_id, std::int32_t year);
  // find_or_create for the rows of a batch, in order: `entries[i]` becomes the
  // entry of (person_ids[i], row_years[i]). Rows in no particular order run
  // several times faster than one by one, as the memory of a group of rows is
  // fetched together. Spans of different lengths throw std::invalid_argument.
  void find_or_create_batch(std::span<const std::string_view> person_ids,
                            std::span<const std::int32_t> row_years,
                            std::span<PersonYearSums*> entries);
  // The sums of (person_id, year), or null when there is no entry.
  const PersonYearSums* find_sums(std::string_view person_id, std::int32_t year) const;

  // Replaces the sums of every entry by `price(sums)`, a PersonYearComponents,
  // with fixed chunks of entries spread over the OpenMP threads: `price` must
  // depend on nothing but the sums it is given. As no entry is created after,
  // the lookup tables are then laid out at their final size.
  template <typename Price>
  void price_entries(Price&& price);

  // The priced record of (person_id, year), or null when there is none.
  const PersonYearComponents* find(std::string_view person_id, std::int32_t year) const;
  // The interned id of a person, or none when no entry ever named the person.
  std::optional<PersonId> find_person(std::string_view person_id) const;
  // The priced record of an interned person and a year, or null.
  const PersonYearComponents* find(PersonId person, std::int32_t year) const;

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  // Interned persons, including those whose entries were all removed.
  std::size_t person_count() const;
  // Bytes held on the heap by the matrix (entries, tables, id texts).
  std::size_t memory_bytes() const;

  // Visit (person id text, year, sums) before pricing, and (person id text,
  // year, priced record) after, in first-touched order.
  template <typename Visit>
  void for_each_sums(Visit&& visit) const;
  template <typename Visit>
  void for_each(Visit&& visit) const;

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
  // 96 bytes: the sums until priced, then the priced record.
  union Values {
    PersonYearSums sums;
    PersonYearComponents priced;
  };
  struct Entry {
    PersonId person;
    std::int32_t year;
    Values values;
  };
  std::string_view person_text(PersonId person) const;
  std::size_t chunk_count() const;
  std::span<Entry> chunk(std::size_t index) const;
  // Throws std::logic_error unless the entries are priced (`want_priced`) or not.
  void expect_priced(bool want_priced) const;
  void mark_priced();

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

template <typename Visit>
void ComponentMatrix::for_each_sums(Visit&& visit) const {
  expect_priced(false);
  for (std::size_t c = 0; c < chunk_count(); ++c) {
    for (const Entry& entry : chunk(c)) {
      visit(person_text(entry.person), entry.year, entry.values.sums);
    }
  }
}

template <typename Visit>
void ComponentMatrix::for_each(Visit&& visit) const {
  expect_priced(true);
  for (std::size_t c = 0; c < chunk_count(); ++c) {
    for (const Entry& entry : chunk(c)) {
      visit(person_text(entry.person), entry.year, entry.values.priced);
    }
  }
}

template <typename Price>
void ComponentMatrix::price_entries(Price&& price) {
  expect_priced(false);
  const auto count = static_cast<std::ptrdiff_t>(chunk_count());
#pragma omp parallel for schedule(dynamic) default(none) shared(count, price)
  for (std::ptrdiff_t c = 0; c < count; ++c) {
    for (Entry& entry : chunk(static_cast<std::size_t>(c))) {
      // Copied out first: the priced record overwrites the sums.
      const PersonYearSums sums = entry.values.sums;
      entry.values.priced = price(sums);
    }
  }
  mark_priced();
}

}  // namespace corvane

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
// - the persons are shared out among shards by a hash of their id, each shard
//   a matrix of its own: `add_rows` adds the rows of each shard on one OpenMP
//   thread, which meets the rows of its persons in input order, so every sum
//   is added in the order one pass over the rows gives. Each entry records the
//   input position of its first row, and the entries are visited in that order.
// Nothing takes an order from the tables: the visits go through entries in
// first-touched order, which depends only on the inputs, never on the shards.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/openmp_threads.h"
#include "data_sources/person_year_components.h"

namespace corvane {

using PersonId = std::uint32_t;

class ComponentMatrix {
 public:
  // One shard per OpenMP thread a parallel part would get.
  ComponentMatrix();
  // `shards` is rounded up to a power of two, at most kMaxShards. Any count
  // gives the same entries, sums and order.
  explicit ComponentMatrix(std::size_t shards);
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
  // Adds a block of rows, the next in input order, on all OpenMP threads: for
  // every row i, find_or_create(person_ids[i], row_years[i]) and then
  // add(sums, i). The rows of one person are added in row order on one thread,
  // so the matrix is the one that adding the rows one after another gives.
  // `add` may change only the sums it is given. Spans of different lengths
  // throw std::invalid_argument.
  template <typename Add>
  void add_rows(std::span<const std::string_view> person_ids,
                std::span<const std::int32_t> row_years, Add&& add);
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
    PersonId person;  // within its shard
    std::int32_t year;
    Values values;
  };
  // Rows of a block that look their entries up together (see add_rows).
  static constexpr std::size_t kRowsTogether = 256;
  // Shorter blocks are added on the calling thread: waking the team costs more.
  static constexpr std::size_t kParallelRowsFrom = 2048;

  // Entries are named outside their shard by a reference: the entry's index
  // in its shard, then the shard's number in the low bits.
  std::size_t shard_count() const;
  const Entry& entry_at(std::uint32_t reference) const;
  std::string_view person_text_at(std::uint32_t reference) const;
  // The references of every entry in first-touched order: the stored order
  // once priced, otherwise merged into `scratch`.
  const std::vector<std::uint32_t>& first_touched(std::vector<std::uint32_t>& scratch) const;
  std::size_t chunk_count() const;
  std::span<Entry> chunk(std::size_t index) const;

  // add_rows in parts: hashes the rows' ids and sorts the rows by shard
  // (checking the phase and the spans), then, per shard, the rows of its
  // persons and, a group at a time, their entries.
  void begin_rows(std::span<const std::string_view> person_ids,
                  std::span<const std::int32_t> row_years);
  // The rows of `shard` in row order; `rows` holds them when there is one shard.
  std::span<const std::uint32_t> rows_of_shard(std::size_t shard, std::size_t row_count,
                                               std::vector<std::uint32_t>& rows) const;
  void find_or_create_rows(std::size_t shard, std::span<const std::string_view> person_ids,
                           std::span<const std::int32_t> row_years,
                           std::span<const std::uint32_t> rows, std::span<PersonYearSums*> entries);
  void end_rows(std::size_t row_count);
  // Throws std::logic_error unless the entries are priced (`want_priced`) or not.
  void expect_priced(bool want_priced) const;
  void mark_priced();

  struct Shard;
  struct Impl;
  std::unique_ptr<Impl> impl_;

 public:
  static constexpr std::size_t kMaxShards = 64;
};

template <typename Visit>
void ComponentMatrix::for_each_sums(Visit&& visit) const {
  expect_priced(false);
  std::vector<std::uint32_t> scratch;
  for (const std::uint32_t reference : first_touched(scratch)) {
    const Entry& entry = entry_at(reference);
    visit(person_text_at(reference), entry.year, entry.values.sums);
  }
}

template <typename Visit>
void ComponentMatrix::for_each(Visit&& visit) const {
  expect_priced(true);
  std::vector<std::uint32_t> scratch;
  for (const std::uint32_t reference : first_touched(scratch)) {
    const Entry& entry = entry_at(reference);
    visit(person_text_at(reference), entry.year, entry.values.priced);
  }
}

template <typename Add>
void ComponentMatrix::add_rows(std::span<const std::string_view> person_ids,
                               std::span<const std::int32_t> row_years, Add&& add) {
  begin_rows(person_ids, row_years);
  const std::size_t shards = shard_count();
  const std::size_t row_count = person_ids.size();
  // An exception must not leave the parallel part: the first is raised after it.
  std::exception_ptr fault;
#pragma omp parallel default(none) shared(person_ids, row_years, add, shards, row_count, \
                                          fault) if (shards > 1 && row_count >= kParallelRowsFrom)
  {
    std::vector<std::uint32_t> rows;
    std::vector<PersonYearSums*> entries(kRowsTogether);
    const auto team = static_cast<std::size_t>(openmp_team_threads());
    try {
      for (auto shard = static_cast<std::size_t>(openmp_thread_number()); shard < shards;
           shard += team) {
        const std::span<const std::uint32_t> shard_rows = rows_of_shard(shard, row_count, rows);
        for (std::size_t first = 0; first < shard_rows.size(); first += kRowsTogether) {
          const std::size_t count = std::min(kRowsTogether, shard_rows.size() - first);
          const auto group = shard_rows.subspan(first, count);
          find_or_create_rows(shard, person_ids, row_years, group, std::span(entries).first(count));
          for (std::size_t k = 0; k < count; ++k) add(*entries[k], group[k]);
        }
      }
    } catch (...) {
#pragma omp critical(component_matrix_fault)
      if (!fault) fault = std::current_exception();
    }
  }
  if (fault) std::rethrow_exception(fault);
  end_rows(row_count);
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

#include "data_sources/component_matrix.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "data_sources/distinct_year_set.h"
#include "data_sources/id_index_table.h"

namespace corvane {
namespace {

constexpr std::uint32_t kNone = kNoIndex;

// Indices are 32-bit; kNone marks an empty slot.
std::uint32_t checked_index(std::size_t count) {
  if (count >= kNone) throw std::length_error("component matrix: more than 2^32 - 2 items");
  return static_cast<std::uint32_t>(count);
}

std::uint32_t hash_key(PersonId person, std::int32_t year) {
  const std::uint64_t key =
      (static_cast<std::uint64_t>(person) << 32) | static_cast<std::uint32_t>(year);
  return static_cast<std::uint32_t>(mix64(key));
}

// ---- Entries: fixed-size chunks, so growing never moves an entry.

// 8192 entries of 104 bytes: 832 KB per chunk.
constexpr unsigned kChunkBits = 13;
constexpr std::size_t kChunkSize = std::size_t{1} << kChunkBits;

// ---- The years of each person: a short list of (year, entry index) per person
// in one shared pool. A register person has a dozen years, so a lookup scans a
// cache line or two; the lists of input sorted by person lie back to back. A
// person with more than kMaxListedYears (damaged input) moves to a hash table.
// Once the entries are priced no entry is added, and each person's list gives
// way to a year index: its first year, then the entry of every year from it
// on (kNone in a gap), so that a lookup reads one slot. A person whose years
// leave more gaps than they fill moves to the hash table.

constexpr std::uint16_t kMaxListedYears = 32;
constexpr std::uint16_t kYearsInTable = std::numeric_limits<std::uint16_t>::max();
constexpr std::size_t kBlockClasses = std::bit_width(unsigned{kMaxListedYears});

struct YearSlot {
  std::int32_t year;
  std::uint32_t entry;
};

struct PersonYears {
  std::uint32_t first = 0;     // the list's first slot in the pool (once priced: in the index)
  std::uint16_t count = 0;     // slots in use (once priced: the years the index spans)
  std::uint16_t capacity = 0;  // slots held, or kYearsInTable
};

// What a lookup needs of a person, in one cache line: where its id text lies
// and its year list.
struct Person {
  std::uint32_t text_begin = 0;  // in id_bytes
  std::uint32_t text_size = 0;
  PersonYears years;
};

// ---- Batches: rows whose memory is fetched together by find_or_create_batch.
// A group holds this many rows that look their id up; rows repeating the id of
// the row before (input sorted by person) need no lookup and ride along.
constexpr std::size_t kGroupLookups = 16;

}  // namespace

struct ComponentMatrix::Impl {
  std::string id_bytes;         // every person's id text, back to back
  std::vector<Person> persons;  // by PersonId
  IndexTable ids;               // hash of id text -> PersonId

  std::vector<YearSlot> year_pool;        // until priced
  std::vector<std::uint32_t> year_index;  // once priced
  // Blocks left behind when a list moved, by size class (1, 2, 4, ... slots).
  std::array<std::vector<std::uint32_t>, kBlockClasses> free_blocks;
  IndexTable many_years;  // hash of (person, year) -> entry, for long lists

  // Chunks are raw memory: an entry is constructed when it is appended, so
  // no byte is zeroed twice (entries are trivially destructible).
  struct FreeChunk {
    void operator()(Entry* chunk) const { ::operator delete(chunk); }
  };
  std::vector<std::unique_ptr<Entry, FreeChunk>> chunks;
  std::size_t entry_count = 0;
  bool priced = false;          // the entries hold priced records, no longer sums
  DistinctYearSet entry_years;  // of the entries, kept as they are created

  // The person of the last lookup: input sorted by person skips the id table.
  PersonId recent_person = kNone;
  // The person interned right after the last one found again. Inputs sorted
  // by person list their persons in one order, so in the second and later
  // inputs this is most often the next id: found in order, without the id
  // table and its wait for main memory.
  PersonId next_known = 0;

  std::string_view text(PersonId person) const {
    return std::string_view(id_bytes.data() + persons[person].text_begin,
                            persons[person].text_size);
  }

  Entry& entry(std::size_t index) const {
    return chunks[index >> kChunkBits].get()[index & (kChunkSize - 1)];
  }

  PersonId find_person(std::string_view person_id) const {
    return ids.find(hash_id_text(person_id),
                    [&](std::uint32_t person) { return same_id_text(text(person), person_id); });
  }

  PersonId intern(std::string_view person_id) {
    if (recent_person != kNone && same_id_text(text(recent_person), person_id)) {
      return recent_person;
    }
    if (next_known < persons.size() && same_id_text(text(next_known), person_id)) {
      recent_person = next_known++;
      return recent_person;
    }
    const auto next = checked_index(persons.size());
    checked_index(id_bytes.size() + person_id.size());  // texts stay addressable with 32 bits
    const auto [person, inserted] = ids.find_or_insert(
        hash_id_text(person_id), next,
        [&](std::uint32_t existing) { return same_id_text(text(existing), person_id); });
    if (inserted) {
      persons.push_back(
          Person{checked_index(id_bytes.size()), checked_index(person_id.size()), PersonYears{}});
      id_bytes.append(person_id);
    } else {
      next_known = person + 1;
    }
    recent_person = person;
    return person;
  }

  // The entry index of (person, year), or kNone.
  std::uint32_t find_entry(PersonId person, std::int32_t year) const {
    const PersonYears& list = persons[person].years;
    if (list.capacity == kYearsInTable) {
      return many_years.find(hash_key(person, year), [&](std::uint32_t index) {
        const Entry& found = entry(index);
        return found.person == person && found.year == year;
      });
    }
    if (priced) {
      if (list.count == 0) return kNone;
      const std::uint32_t* slots = year_index.data() + list.first;
      const std::int64_t offset =
          std::int64_t{year} - std::int64_t{std::bit_cast<std::int32_t>(slots[0])};
      return offset >= 0 && offset < list.count ? slots[1 + offset] : kNone;
    }
    const YearSlot* slots = year_pool.data() + list.first;
    for (std::uint16_t k = 0; k < list.count; ++k) {
      if (slots[k].year == year) return slots[k].entry;
    }
    return kNone;
  }

  std::uint32_t append_entry(PersonId person, std::int32_t year) {
    const std::uint32_t index = checked_index(entry_count);
    if (entry_count >> kChunkBits == chunks.size()) {  // the last chunk is full
      chunks.emplace_back(static_cast<Entry*>(::operator new(kChunkSize * sizeof(Entry))));
    }
    new (&entry(entry_count)) Entry{person, year, Values{.sums = PersonYearSums{}}};
    ++entry_count;
    entry_years.add(year);
    add_year(person, year, index);
    return index;
  }

  void add_year(PersonId person, std::int32_t year, std::uint32_t index) {
    PersonYears& list = persons[person].years;
    if (list.capacity == kYearsInTable) {
      many_years.insert_new(hash_key(person, year), index);
      return;
    }
    if (list.count == list.capacity) {
      if (list.count == kMaxListedYears) {
        move_to_table(person, list);
        many_years.insert_new(hash_key(person, year), index);
        return;
      }
      make_room(list);
    }
    year_pool[list.first + list.count] = YearSlot{year, index};
    ++list.count;
  }

  // Room for one more slot. A list at the end of the pool (always so when
  // input is sorted by person) grows in place; any other moves to a block of
  // the next power of two and leaves its old block for reuse.
  void make_room(PersonYears& list) {
    if (list.first + list.capacity == year_pool.size()) {
      year_pool.emplace_back();
      ++list.capacity;
      return;
    }
    const auto capacity = static_cast<std::uint16_t>(
        list.capacity == 0
            ? 1
            : std::min<unsigned>(std::bit_ceil(list.capacity + 1u), kMaxListedYears));
    const std::uint32_t first = take_block(capacity);
    std::copy_n(year_pool.begin() + list.first, list.count, year_pool.begin() + first);
    release_block(list);
    list.first = first;
    list.capacity = capacity;
  }

  // A block of `capacity` slots, a power of two: a free one, or new at the end.
  std::uint32_t take_block(std::uint16_t capacity) {
    std::vector<std::uint32_t>& free = free_blocks[std::bit_width(capacity) - 1u];
    if (!free.empty()) {
      const std::uint32_t first = free.back();
      free.pop_back();
      return first;
    }
    const std::uint32_t first = checked_index(year_pool.size() + capacity) - capacity;
    year_pool.resize(year_pool.size() + capacity);
    return first;
  }

  // Files a list's block under the largest power of two it holds.
  void release_block(const PersonYears& list) {
    if (list.capacity == 0) return;
    free_blocks[std::bit_width(list.capacity) - 1u].push_back(list.first);
  }

  void move_to_table(PersonId person, PersonYears& list) {
    for (std::uint16_t k = 0; k < list.count; ++k) {
      const YearSlot& slot = year_pool[list.first + k];
      many_years.insert_new(hash_key(person, slot.year), slot.entry);
    }
    release_block(list);
    list = PersonYears{0, 0, kYearsInTable};
  }

  // Fetches, stage by stage, the memory that find_or_create will read for the
  // rows of a group: the id slots, then the persons' texts and year lists.
  // The group starts at `begin` and ends before the (kGroupLookups + 1)th row
  // whose id differs from the row before; returns its end. Within a stage the
  // reads overlap; nothing is changed, and a wrong guess only costs a fetch.
  // The entries themselves are left to the caller, whose row-by-row updates
  // are independent of each other and overlap anyway.
  std::size_t prefetch_group(std::span<const std::string_view> person_ids,
                             std::size_t begin) const {
    std::array<std::uint32_t, kGroupLookups> hashes;
    std::array<PersonId, kGroupLookups> people;
    std::size_t lookups = 0;
    std::size_t end = begin;
    PersonId known = next_known;
    for (; end < person_ids.size(); ++end) {
      // A repeated id is served by recent_person, the next known one by next_known.
      if (end > 0 && same_id_text(person_ids[end], person_ids[end - 1])) continue;
      if (known < persons.size() && same_id_text(text(known), person_ids[end])) {
        ++known;
        continue;
      }
      if (lookups == kGroupLookups) break;
      hashes[lookups] = hash_id_text(person_ids[end]);
      ids.prefetch(hashes[lookups]);
      ++lookups;
    }
    for (std::size_t i = 0; i < lookups; ++i) {
      people[i] = ids.first_with_hash(hashes[i]);
      if (people[i] != kNone) __builtin_prefetch(&persons[people[i]]);
    }
    for (std::size_t i = 0; i < lookups; ++i) {
      if (people[i] == kNone) continue;
      __builtin_prefetch(text(people[i]).data());
      const PersonYears& list = persons[people[i]].years;
      if (list.capacity != kYearsInTable && list.count > 0) {
        __builtin_prefetch(&year_pool[list.first]);
        __builtin_prefetch(&year_pool[list.first + list.count - 1]);
      }
    }
    return end;
  }

  PersonYearSums& find_or_create(std::string_view person_id, std::int32_t year) {
    const PersonId person = intern(person_id);
    std::uint32_t index = find_entry(person, year);
    if (index == kNone) index = append_entry(person, year);
    return entry(index).values.sums;
  }

  // The first year of a listed person and the years from it to its last.
  std::pair<std::int32_t, std::int64_t> year_span(const PersonYears& list) const {
    const YearSlot* slots = year_pool.data() + list.first;
    std::int32_t lowest = slots[0].year;
    std::int32_t highest = slots[0].year;
    for (std::uint16_t k = 1; k < list.count; ++k) {
      lowest = std::min(lowest, slots[k].year);
      highest = std::max(highest, slots[k].year);
    }
    return {lowest, std::int64_t{highest} - std::int64_t{lowest} + 1};
  }

  // Whether a listed person's years go into the index: not when they leave
  // more gaps than they fill.
  static bool indexed(const PersonYears& list, std::int64_t span) {
    return list.capacity != kYearsInTable && list.count > 0 && span <= 2 * std::int64_t{list.count};
  }

  // Replaces the year lists by the year index: no entry is added any more.
  void index_years() {
    std::size_t slots_needed = 0;
    for (const Person& person : persons) {
      const PersonYears& list = person.years;
      if (list.capacity == kYearsInTable || list.count == 0) continue;
      const auto [lowest, span] = year_span(list);
      if (indexed(list, span)) slots_needed += 1 + static_cast<std::size_t>(span);
    }
    std::vector<std::uint32_t> index;
    index.reserve(slots_needed);
    for (std::size_t p = 0; p < persons.size(); ++p) {
      PersonYears& list = persons[p].years;
      if (list.capacity == kYearsInTable) continue;
      if (list.count == 0) {
        list = PersonYears{};
        continue;
      }
      const auto [lowest, span] = year_span(list);
      if (!indexed(list, span)) {
        move_to_table(static_cast<PersonId>(p), list);
        continue;
      }
      const auto first = checked_index(index.size());
      index.push_back(std::bit_cast<std::uint32_t>(lowest));
      index.resize(index.size() + static_cast<std::size_t>(span), kNone);
      const YearSlot* slots = year_pool.data() + list.first;
      for (std::uint16_t k = 0; k < list.count; ++k) {
        index[first + 1 + static_cast<std::size_t>(slots[k].year - std::int64_t{lowest})] =
            slots[k].entry;
      }
      list = PersonYears{first, static_cast<std::uint16_t>(span), static_cast<std::uint16_t>(span)};
    }
    year_index = std::move(index);
    // Assigning {} would keep the memory: a new vector releases it.
    year_pool = std::vector<YearSlot>();
    for (auto& free : free_blocks) free = std::vector<std::uint32_t>();
  }

  // Lists laid out afresh from the entries, each exactly as long as needed.
  void rebuild_year_lists() {
    std::vector<std::uint32_t> counts(persons.size(), 0);
    for (std::size_t i = 0; i < entry_count; ++i) ++counts[entry(i).person];
    std::uint32_t next = 0;
    for (std::size_t person = 0; person < counts.size(); ++person) {
      if (counts[person] > kMaxListedYears) {
        persons[person].years = PersonYears{0, 0, kYearsInTable};
      } else {
        const auto capacity = static_cast<std::uint16_t>(counts[person]);
        persons[person].years = PersonYears{next, 0, capacity};
        next += capacity;
      }
    }
    year_pool.assign(next, YearSlot{});
    year_pool.shrink_to_fit();
    for (auto& free : free_blocks) free = std::vector<std::uint32_t>();
    many_years.clear();
    for (std::size_t i = 0; i < entry_count; ++i) {
      const Entry& kept = entry(i);
      add_year(kept.person, kept.year, static_cast<std::uint32_t>(i));
    }
  }
};

ComponentMatrix::ComponentMatrix() : impl_(std::make_unique<Impl>()) {}
ComponentMatrix::~ComponentMatrix() = default;
ComponentMatrix::ComponentMatrix(ComponentMatrix&&) noexcept = default;
ComponentMatrix& ComponentMatrix::operator=(ComponentMatrix&&) noexcept = default;

bool ComponentMatrix::priced() const { return impl_->priced; }

void ComponentMatrix::expect_priced(bool want_priced) const {
  if (impl_->priced == want_priced) return;
  throw std::logic_error(want_priced ? "component matrix: entries not priced yet"
                                     : "component matrix: entries already priced");
}

void ComponentMatrix::mark_priced() {
  impl_->priced = true;
  impl_->index_years();
}

PersonYearSums& ComponentMatrix::find_or_create(std::string_view person_id, std::int32_t year) {
  expect_priced(false);
  return impl_->find_or_create(person_id, year);
}

void ComponentMatrix::find_or_create_batch(std::span<const std::string_view> person_ids,
                                           std::span<const std::int32_t> row_years,
                                           std::span<PersonYearSums*> entries) {
  if (row_years.size() != person_ids.size() || entries.size() != person_ids.size()) {
    throw std::invalid_argument("find_or_create_batch: spans of different lengths");
  }
  expect_priced(false);
  for (std::size_t begin = 0; begin < person_ids.size();) {
    const std::size_t end = impl_->prefetch_group(person_ids, begin);
    for (std::size_t row = begin; row < end; ++row) {
      entries[row] = &impl_->find_or_create(person_ids[row], row_years[row]);
    }
    begin = end;
  }
}

std::optional<PersonId> ComponentMatrix::find_person(std::string_view person_id) const {
  const PersonId person = impl_->find_person(person_id);
  if (person == kNone) return std::nullopt;
  return person;
}

const PersonYearComponents* ComponentMatrix::find(PersonId person, std::int32_t year) const {
  expect_priced(true);
  if (person >= impl_->persons.size()) return nullptr;
  const std::uint32_t index = impl_->find_entry(person, year);
  return index == kNone ? nullptr : &impl_->entry(index).values.priced;
}

const PersonYearSums* ComponentMatrix::find_sums(std::string_view person_id,
                                                 std::int32_t year) const {
  expect_priced(false);
  const PersonId person = impl_->find_person(person_id);
  if (person == kNone) return nullptr;
  const std::uint32_t index = impl_->find_entry(person, year);
  return index == kNone ? nullptr : &impl_->entry(index).values.sums;
}

const PersonYearComponents* ComponentMatrix::find(std::string_view person_id,
                                                  std::int32_t year) const {
  expect_priced(true);
  const auto person = find_person(person_id);
  return person ? find(*person, year) : nullptr;
}

std::size_t ComponentMatrix::size() const { return impl_->entry_count; }

std::size_t ComponentMatrix::person_count() const { return impl_->persons.size(); }

std::size_t ComponentMatrix::memory_bytes() const {
  const Impl& impl = *impl_;
  std::size_t bytes =
      sizeof(Impl) + impl.id_bytes.capacity() + impl.persons.capacity() * sizeof(Person) +
      impl.ids.memory_bytes() + impl.year_pool.capacity() * sizeof(YearSlot) +
      impl.year_index.capacity() * sizeof(std::uint32_t) + impl.many_years.memory_bytes() +
      impl.chunks.capacity() * sizeof(impl.chunks[0]) +
      impl.chunks.size() * kChunkSize * sizeof(Entry);
  for (const auto& free : impl.free_blocks) bytes += free.capacity() * sizeof(std::uint32_t);
  bytes += impl.entry_years.years().capacity() * sizeof(std::int32_t);
  return bytes;
}

std::vector<std::int32_t> ComponentMatrix::entry_years() const {
  if (!impl_->entry_years.overflowed()) return impl_->entry_years.years();
  // Damaged input with thousands of distinct years: sort one value per entry.
  std::vector<std::int32_t> distinct;
  distinct.reserve(size());
  for (std::size_t i = 0; i < impl_->entry_count; ++i) distinct.push_back(impl_->entry(i).year);
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  return distinct;
}

void ComponentMatrix::retain_years(const std::vector<std::int32_t>& kept_years) {
  std::vector<std::int32_t> kept = kept_years;
  std::sort(kept.begin(), kept.end());
  Impl& impl = *impl_;
  // Nothing to remove when every year of the entries is kept: no pass at all.
  if (!impl.entry_years.overflowed() &&
      std::includes(kept.begin(), kept.end(), impl.entry_years.years().begin(),
                    impl.entry_years.years().end())) {
    return;
  }

  // Close the gaps in place; the kept entries keep their order.
  impl.entry_years.clear();
  std::size_t count = 0;
  for (std::size_t i = 0; i < impl.entry_count; ++i) {
    const Entry& candidate = impl.entry(i);
    if (!std::binary_search(kept.begin(), kept.end(), candidate.year)) continue;
    if (count != i) impl.entry(count) = candidate;
    impl.entry_years.add(candidate.year);
    ++count;
  }
  if (count == impl.entry_count) return;

  impl.entry_count = count;
  impl.chunks.resize((count + kChunkSize - 1) >> kChunkBits);
  impl.chunks.shrink_to_fit();
  impl.rebuild_year_lists();
  if (impl.priced) impl.index_years();
}

std::string_view ComponentMatrix::person_text(PersonId person) const { return impl_->text(person); }

std::size_t ComponentMatrix::chunk_count() const { return impl_->chunks.size(); }

std::span<ComponentMatrix::Entry> ComponentMatrix::chunk(std::size_t index) const {
  const std::size_t first = index << kChunkBits;
  const std::size_t length = std::min(kChunkSize, impl_->entry_count - first);
  return {impl_->chunks[index].get(), length};
}

}  // namespace corvane

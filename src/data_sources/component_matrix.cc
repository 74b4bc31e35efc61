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

// One shard: the persons whose id hashes to it, their entries and lookups.
// Aligned to a cache line: shards are changed by different threads.
struct alignas(64) ComponentMatrix::Shard {
  explicit Shard(std::uint32_t item_limit) : max_items(item_limit) {}

  // Items (persons, entries) are numbered within the shard below this.
  std::uint32_t max_items;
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
  // The input position of each entry's first row, while they are recorded
  // (more than one shard, before the order is settled): ascending.
  std::vector<std::uint64_t> first_positions;
  bool records_positions = false;

  std::uint32_t checked_item(std::size_t count) const {
    if (count >= max_items) throw std::length_error("component matrix: too many items in a shard");
    return static_cast<std::uint32_t>(count);
  }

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

  // `hash`, when given, is hash_id_text(person_id).
  PersonId intern(std::string_view person_id, const std::uint32_t* hash) {
    if (recent_person != kNone && same_id_text(text(recent_person), person_id)) {
      return recent_person;
    }
    if (next_known < persons.size() && same_id_text(text(next_known), person_id)) {
      recent_person = next_known++;
      return recent_person;
    }
    const auto next = checked_item(persons.size());
    checked_index(id_bytes.size() + person_id.size());  // texts stay addressable with 32 bits
    const auto [person, inserted] = ids.find_or_insert(
        hash ? *hash : hash_id_text(person_id), next,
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

  std::uint32_t append_entry(PersonId person, std::int32_t year, std::uint64_t position) {
    const std::uint32_t index = checked_item(entry_count);
    if (records_positions) first_positions.push_back(position);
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
  // The group's rows are person_ids[rows[k]] for k from `begin`; `row_hashes`,
  // when given, holds the hash of every row's id.
  std::size_t prefetch_group(std::span<const std::string_view> person_ids,
                             std::span<const std::uint32_t> rows, const std::uint32_t* row_hashes,
                             std::size_t begin) const {
    std::array<std::uint32_t, kGroupLookups> hashes;
    std::array<PersonId, kGroupLookups> people;
    std::size_t lookups = 0;
    std::size_t end = begin;
    PersonId known = next_known;
    for (; end < rows.size(); ++end) {
      const std::string_view id = person_ids[rows[end]];
      // A repeated id is served by recent_person, the next known one by next_known.
      if (end > 0 && same_id_text(id, person_ids[rows[end - 1]])) continue;
      if (known < persons.size() && same_id_text(text(known), id)) {
        ++known;
        continue;
      }
      if (lookups == kGroupLookups) break;
      hashes[lookups] = row_hashes ? row_hashes[rows[end]] : hash_id_text(id);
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

  PersonYearSums& find_or_create(std::string_view person_id, std::int32_t year,
                                 const std::uint32_t* hash, std::uint64_t position) {
    const PersonId person = intern(person_id, hash);
    std::uint32_t index = find_entry(person, year);
    if (index == kNone) index = append_entry(person, year, position);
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

  // Removes the entries of other years; the kept ones keep their order.
  // `new_index`, when given, receives each entry's new index, or kNone.
  void retain(const std::vector<std::int32_t>& kept, std::vector<std::uint32_t>* new_index) {
    if (new_index) new_index->assign(entry_count, kNone);
    entry_years.clear();
    std::size_t count = 0;
    for (std::size_t i = 0; i < entry_count; ++i) {
      const Entry& candidate = entry(i);
      if (!std::binary_search(kept.begin(), kept.end(), candidate.year)) continue;
      if (count != i) {
        entry(count) = candidate;
        if (records_positions) first_positions[count] = first_positions[i];
      }
      if (new_index) (*new_index)[i] = static_cast<std::uint32_t>(count);
      entry_years.add(candidate.year);
      ++count;
    }
    if (count == entry_count) return;
    entry_count = count;
    if (records_positions) first_positions.resize(count);
    chunks.resize((count + kChunkSize - 1) >> kChunkBits);
    chunks.shrink_to_fit();
    rebuild_year_lists();
    if (priced) index_years();
  }
};

namespace {

// Entries and persons are named outside their shard by (index << bits) | shard.
std::uint32_t pack(std::uint32_t index, std::size_t shard, unsigned bits) {
  return (index << bits) | static_cast<std::uint32_t>(shard);
}

// The bits of the shard number: none for one shard.
unsigned shard_bits_for(std::size_t shards) {
  const std::size_t count =
      std::bit_ceil(std::clamp<std::size_t>(shards, 1, ComponentMatrix::kMaxShards));
  return static_cast<unsigned>(std::countr_zero(count));
}

}  // namespace

struct ComponentMatrix::Impl {
  explicit Impl(unsigned bits) : shard_bits(bits) {
    const std::size_t count = std::size_t{1} << bits;
    shards.reserve(count);
    // A packed reference keeps 32 - bits bits for the index, and kNone apart.
    for (std::size_t s = 0; s < count; ++s) shards.emplace_back(kNone >> bits);
    for (Shard& shard : shards) shard.records_positions = count > 1;
  }

  std::size_t shard_of(std::uint32_t hash) const {
    // The top bits: the shard's own table places ids by the low ones.
    return shard_bits == 0 ? 0 : hash >> (32 - shard_bits);
  }
  std::size_t shard_of(std::uint32_t reference, int) const {
    return reference & ((std::uint32_t{1} << shard_bits) - 1);
  }
  std::uint32_t index_of(std::uint32_t reference) const { return reference >> shard_bits; }

  std::size_t entry_count() const {
    std::size_t count = 0;
    for (const Shard& shard : shards) count += shard.entry_count;
    return count;
  }

  // The references of the entries whose first rows lie in [low, high), in the
  // order of those rows, written from `out`.
  void merge_positions(std::uint64_t low, std::uint64_t high, std::uint32_t* out) const {
    std::array<std::size_t, kMaxShards> next{};
    std::array<std::size_t, kMaxShards> end{};
    for (std::size_t s = 0; s < shards.size(); ++s) {
      const auto& positions = shards[s].first_positions;
      next[s] = static_cast<std::size_t>(std::lower_bound(positions.begin(), positions.end(), low) -
                                         positions.begin());
      end[s] = static_cast<std::size_t>(std::lower_bound(positions.begin(), positions.end(), high) -
                                        positions.begin());
    }
    while (true) {
      std::size_t best = shards.size();
      std::uint64_t best_position = 0;
      for (std::size_t s = 0; s < shards.size(); ++s) {
        if (next[s] == end[s]) continue;
        const std::uint64_t position = shards[s].first_positions[next[s]];
        if (best == shards.size() || position < best_position) {
          best = s;
          best_position = position;
        }
      }
      if (best == shards.size()) return;
      *out++ = pack(static_cast<std::uint32_t>(next[best]++), best, shard_bits);
    }
  }

  // Every entry's reference in first-touched order, in parts on all threads.
  std::vector<std::uint32_t> merged_order() const {
    std::vector<std::uint32_t> merged(entry_count());
    const auto threads = static_cast<std::ptrdiff_t>(openmp_max_threads());
    const std::ptrdiff_t parts = merged.size() < (std::size_t{1} << 16) ? 1 : 4 * threads;
    const std::uint64_t positions = next_position;
#pragma omp parallel for schedule(dynamic) default(none) shared(merged, parts, positions)
    for (std::ptrdiff_t part = 0; part < parts; ++part) {
      // positions * p / parts, without overflow.
      const auto bound = [&](std::ptrdiff_t p) {
        const auto whole = static_cast<std::uint64_t>(parts);
        const auto share = static_cast<std::uint64_t>(p);
        return positions / whole * share + positions % whole * share / whole;
      };
      const std::uint64_t low = bound(part);
      std::size_t before = 0;  // entries whose first row comes before `low`
      for (const Shard& shard : shards) {
        before += static_cast<std::size_t>(
            std::lower_bound(shard.first_positions.begin(), shard.first_positions.end(), low) -
            shard.first_positions.begin());
      }
      merge_positions(low, bound(part + 1), merged.data() + before);
    }
    return merged;
  }

  // Stores the first-touched order and drops the positions: no entry is added any more.
  void settle_order() {
    if (ordered) return;
    ordered = true;
    if (shards.size() == 1) return;
    order = merged_order();
    for (Shard& shard : shards) {
      shard.records_positions = false;
      shard.first_positions = std::vector<std::uint64_t>();
    }
  }

  unsigned shard_bits;
  std::vector<Shard> shards;
  std::uint64_t next_position = 0;    // of the next row added
  std::vector<std::uint32_t> hashes;  // of the rows being added, with more than one shard
  // The rows being added, shard after shard (each in row order), and where
  // each shard's rows begin; with more than one shard.
  std::vector<std::uint32_t> shard_rows;
  std::vector<std::size_t> shard_starts;
  std::vector<std::uint32_t> order;  // once settled, with more than one shard
  bool ordered = false;
  bool priced = false;
};

ComponentMatrix::ComponentMatrix()
    : ComponentMatrix(static_cast<std::size_t>(openmp_max_threads())) {}
ComponentMatrix::ComponentMatrix(std::size_t shards)
    : impl_(std::make_unique<Impl>(shard_bits_for(shards))) {}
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
  Impl& impl = *impl_;
  impl.settle_order();
  impl.priced = true;
  const auto shards = static_cast<std::ptrdiff_t>(impl.shards.size());
#pragma omp parallel for schedule(dynamic) default(none) shared(impl, shards)
  for (std::ptrdiff_t s = 0; s < shards; ++s) {
    Shard& shard = impl.shards[static_cast<std::size_t>(s)];
    shard.priced = true;
    shard.index_years();
  }
}

PersonYearSums& ComponentMatrix::find_or_create(std::string_view person_id, std::int32_t year) {
  expect_priced(false);
  Impl& impl = *impl_;
  const std::uint32_t hash = hash_id_text(person_id);
  return impl.shards[impl.shard_of(hash)].find_or_create(person_id, year, &hash,
                                                         impl.next_position++);
}

void ComponentMatrix::find_or_create_batch(std::span<const std::string_view> person_ids,
                                           std::span<const std::int32_t> row_years,
                                           std::span<PersonYearSums*> entries) {
  if (entries.size() != person_ids.size()) {
    throw std::invalid_argument("find_or_create_batch: spans of different lengths");
  }
  add_rows(person_ids, row_years,
           [&](PersonYearSums& sums, std::size_t row) { entries[row] = &sums; });
}

void ComponentMatrix::begin_rows(std::span<const std::string_view> person_ids,
                                 std::span<const std::int32_t> row_years) {
  if (row_years.size() != person_ids.size()) {
    throw std::invalid_argument("add_rows: spans of different lengths");
  }
  expect_priced(false);
  checked_index(person_ids.size());  // rows are numbered with 32 bits
  Impl& impl = *impl_;
  if (impl.shards.size() == 1) return;
  // The rows are sorted by shard once, keeping their order within each shard:
  // every team thread hashes a stretch of rows and counts them per shard, then
  // writes them where the counts of the stretches before its own end. Each
  // shard then reads only its own rows instead of testing every row.
  const std::size_t shards = impl.shards.size();
  const std::size_t count = person_ids.size();
  impl.hashes.resize(count);
  impl.shard_rows.resize(count);
  impl.shard_starts.assign(shards + 1, 0);
  // [stretch * shards + shard]; allocated here, as nothing may throw out of the
  // parallel part, for the largest team it can get.
  const int largest_team = openmp_max_threads();
  std::vector<std::size_t> counts(static_cast<std::size_t>(largest_team) * shards);
#pragma omp parallel num_threads(largest_team) default(none) \
    shared(impl, person_ids, shards, count, counts) if (count >= kParallelRowsFrom)
  {
    const auto team = static_cast<std::size_t>(openmp_team_threads());
    const auto stretch = static_cast<std::size_t>(openmp_thread_number());
    const std::size_t low = count * stretch / team;
    const std::size_t high = count * (stretch + 1) / team;
    std::size_t* const mine = counts.data() + stretch * shards;
    for (std::size_t row = low; row < high; ++row) {
      const std::uint32_t hash = hash_id_text(person_ids[row]);
      impl.hashes[row] = hash;
      ++mine[impl.shard_of(hash)];
    }
#pragma omp barrier
#pragma omp single
    {
      // Shard by shard, stretch by stretch: each count becomes its first slot.
      std::size_t next = 0;
      for (std::size_t s = 0; s < shards; ++s) {
        impl.shard_starts[s] = next;
        for (std::size_t t = 0; t < team; ++t) {
          const std::size_t rows = counts[t * shards + s];
          counts[t * shards + s] = next;
          next += rows;
        }
      }
      impl.shard_starts[shards] = next;
    }
    for (std::size_t row = low; row < high; ++row) {
      impl.shard_rows[mine[impl.shard_of(impl.hashes[row])]++] = static_cast<std::uint32_t>(row);
    }
  }
}

std::span<const std::uint32_t> ComponentMatrix::rows_of_shard(
    std::size_t shard, std::size_t row_count, std::vector<std::uint32_t>& rows) const {
  const Impl& impl = *impl_;
  if (impl.shards.size() == 1) {
    rows.resize(row_count);
    for (std::size_t row = 0; row < row_count; ++row) rows[row] = static_cast<std::uint32_t>(row);
    return rows;
  }
  return std::span(impl.shard_rows)
      .subspan(impl.shard_starts[shard], impl.shard_starts[shard + 1] - impl.shard_starts[shard]);
}

void ComponentMatrix::find_or_create_rows(std::size_t shard,
                                          std::span<const std::string_view> person_ids,
                                          std::span<const std::int32_t> row_years,
                                          std::span<const std::uint32_t> rows,
                                          std::span<PersonYearSums*> entries) {
  Impl& impl = *impl_;
  Shard& into = impl.shards[shard];
  const std::uint32_t* hashes = impl.shards.size() == 1 ? nullptr : impl.hashes.data();
  for (std::size_t begin = 0; begin < rows.size();) {
    const std::size_t end = into.prefetch_group(person_ids, rows, hashes, begin);
    for (std::size_t k = begin; k < end; ++k) {
      const std::uint32_t row = rows[k];
      entries[k] = &into.find_or_create(person_ids[row], row_years[row],
                                        hashes ? hashes + row : nullptr, impl.next_position + row);
    }
    begin = end;
  }
}

void ComponentMatrix::end_rows(std::size_t row_count) { impl_->next_position += row_count; }

std::optional<PersonId> ComponentMatrix::find_person(std::string_view person_id) const {
  const Impl& impl = *impl_;
  const std::uint32_t hash = hash_id_text(person_id);
  const std::size_t shard = impl.shard_of(hash);
  const Shard& in = impl.shards[shard];
  const PersonId person = in.ids.find(
      hash, [&](std::uint32_t candidate) { return same_id_text(in.text(candidate), person_id); });
  if (person == kNone) return std::nullopt;
  return pack(person, shard, impl.shard_bits);
}

const PersonYearComponents* ComponentMatrix::find(PersonId person, std::int32_t year) const {
  expect_priced(true);
  const Impl& impl = *impl_;
  const Shard& in = impl.shards[impl.shard_of(person, 0)];
  const std::uint32_t local = impl.index_of(person);
  if (local >= in.persons.size()) return nullptr;
  const std::uint32_t index = in.find_entry(local, year);
  return index == kNone ? nullptr : &in.entry(index).values.priced;
}

const PersonYearSums* ComponentMatrix::find_sums(std::string_view person_id,
                                                 std::int32_t year) const {
  expect_priced(false);
  const auto person = find_person(person_id);
  if (!person) return nullptr;
  const Impl& impl = *impl_;
  const Shard& in = impl.shards[impl.shard_of(*person, 0)];
  const std::uint32_t index = in.find_entry(impl.index_of(*person), year);
  return index == kNone ? nullptr : &in.entry(index).values.sums;
}

const PersonYearComponents* ComponentMatrix::find(std::string_view person_id,
                                                  std::int32_t year) const {
  expect_priced(true);
  const auto person = find_person(person_id);
  return person ? find(*person, year) : nullptr;
}

std::size_t ComponentMatrix::size() const { return impl_->entry_count(); }

std::size_t ComponentMatrix::person_count() const {
  std::size_t count = 0;
  for (const Shard& shard : impl_->shards) count += shard.persons.size();
  return count;
}

std::size_t ComponentMatrix::memory_bytes() const {
  const Impl& impl = *impl_;
  std::size_t bytes = sizeof(Impl) + impl.shards.capacity() * sizeof(Shard) +
                      impl.hashes.capacity() * sizeof(std::uint32_t) +
                      impl.shard_rows.capacity() * sizeof(std::uint32_t) +
                      impl.shard_starts.capacity() * sizeof(std::size_t) +
                      impl.order.capacity() * sizeof(std::uint32_t);
  for (const Shard& shard : impl.shards) {
    bytes += shard.id_bytes.capacity() + shard.persons.capacity() * sizeof(Person) +
             shard.ids.memory_bytes() + shard.year_pool.capacity() * sizeof(YearSlot) +
             shard.year_index.capacity() * sizeof(std::uint32_t) + shard.many_years.memory_bytes() +
             shard.chunks.capacity() * sizeof(shard.chunks[0]) +
             shard.chunks.size() * kChunkSize * sizeof(Entry) +
             shard.first_positions.capacity() * sizeof(std::uint64_t);
    for (const auto& free : shard.free_blocks) bytes += free.capacity() * sizeof(std::uint32_t);
    bytes += shard.entry_years.years().capacity() * sizeof(std::int32_t);
  }
  return bytes;
}

std::vector<std::int32_t> ComponentMatrix::entry_years() const {
  const Impl& impl = *impl_;
  std::vector<std::int32_t> distinct;
  const bool overflowed = std::ranges::any_of(
      impl.shards, [](const Shard& shard) { return shard.entry_years.overflowed(); });
  if (!overflowed) {
    for (const Shard& shard : impl.shards) {
      const auto& shard_years = shard.entry_years.years();
      distinct.insert(distinct.end(), shard_years.begin(), shard_years.end());
    }
  } else {
    // Damaged input with thousands of distinct years: sort one value per entry.
    distinct.reserve(size());
    for (const Shard& shard : impl.shards) {
      for (std::size_t i = 0; i < shard.entry_count; ++i) distinct.push_back(shard.entry(i).year);
    }
  }
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  return distinct;
}

void ComponentMatrix::retain_years(const std::vector<std::int32_t>& kept_years) {
  std::vector<std::int32_t> kept = kept_years;
  std::sort(kept.begin(), kept.end());
  Impl& impl = *impl_;
  // Nothing to remove when every year of the entries is kept: no pass at all.
  const bool all_kept = std::ranges::all_of(impl.shards, [&](const Shard& shard) {
    return !shard.entry_years.overflowed() &&
           std::includes(kept.begin(), kept.end(), shard.entry_years.years().begin(),
                         shard.entry_years.years().end());
  });
  if (all_kept) return;

  // Each shard closes its gaps; a stored order is then renumbered.
  const bool renumber = impl.ordered && impl.shards.size() > 1;
  std::vector<std::vector<std::uint32_t>> new_index(renumber ? impl.shards.size() : 0);
  for (std::size_t s = 0; s < impl.shards.size(); ++s) {
    impl.shards[s].retain(kept, renumber ? &new_index[s] : nullptr);
  }
  if (!renumber) return;
  std::size_t count = 0;
  for (const std::uint32_t reference : impl.order) {
    const std::uint32_t index = new_index[impl.shard_of(reference, 0)][impl.index_of(reference)];
    if (index != kNone)
      impl.order[count++] = pack(index, impl.shard_of(reference, 0), impl.shard_bits);
  }
  impl.order.resize(count);
  impl.order.shrink_to_fit();
}

std::size_t ComponentMatrix::shard_count() const { return impl_->shards.size(); }

const ComponentMatrix::Entry& ComponentMatrix::entry_at(std::uint32_t reference) const {
  const Impl& impl = *impl_;
  return impl.shards[impl.shard_of(reference, 0)].entry(impl.index_of(reference));
}

std::string_view ComponentMatrix::person_text_at(std::uint32_t reference) const {
  const Impl& impl = *impl_;
  const Shard& shard = impl.shards[impl.shard_of(reference, 0)];
  return shard.text(shard.entry(impl.index_of(reference)).person);
}

const std::vector<std::uint32_t>& ComponentMatrix::first_touched(
    std::vector<std::uint32_t>& scratch) const {
  const Impl& impl = *impl_;
  if (impl.shards.size() == 1) {
    scratch.resize(impl.shards[0].entry_count);
    for (std::size_t i = 0; i < scratch.size(); ++i) scratch[i] = static_cast<std::uint32_t>(i);
    return scratch;
  }
  if (impl.ordered) return impl.order;
  scratch = impl.merged_order();
  return scratch;
}

std::size_t ComponentMatrix::chunk_count() const {
  std::size_t count = 0;
  for (const Shard& shard : impl_->shards) count += shard.chunks.size();
  return count;
}

std::span<ComponentMatrix::Entry> ComponentMatrix::chunk(std::size_t index) const {
  for (const Shard& shard : impl_->shards) {
    if (index < shard.chunks.size()) {
      const std::size_t first = index << kChunkBits;
      const std::size_t length = std::min(kChunkSize, shard.entry_count - first);
      return {shard.chunks[index].get(), length};
    }
    index -= shard.chunks.size();
  }
  return {};
}

}  // namespace corvane

#include "data_sources/component_matrix.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace corvane {
namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Indices are 32-bit; kNone marks an empty slot.
std::uint32_t checked_index(std::size_t count) {
  if (count >= kNone) throw std::length_error("component matrix: more than 2^32 - 2 items");
  return static_cast<std::uint32_t>(count);
}

// ---- Hashing: fixed mixers; no order anywhere depends on them.

// The finaliser of MurmurHash3: every input bit reaches every output bit.
std::uint64_t mix64(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

// Hash of an id text, mixed in eight bytes at a time, the length first.
std::uint32_t hash_text(std::string_view text) {
  constexpr std::uint64_t kMultiplier = 0xbf58476d1ce4e5b9ULL;
  std::uint64_t state = 0x9e3779b97f4a7c15ULL ^ text.size();
  const char* bytes = text.data();
  std::size_t left = text.size();
  for (; left >= 8; left -= 8, bytes += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    state = (state ^ word) * kMultiplier;
    state ^= state >> 31;
  }
  if (left > 0) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, left);
    state = (state ^ word) * kMultiplier;
    state ^= state >> 31;
  }
  return static_cast<std::uint32_t>(mix64(state));
}

// Byte-for-byte equality of two id texts, inline: ids are short, and a library
// call per input row costs more than the comparison.
bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const std::size_t size = a.size();
  auto word_at = [](std::string_view text, std::size_t at) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    return word;
  };
  if (size < 8) {
    for (std::size_t i = 0; i < size; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  for (std::size_t at = 0; at + 8 < size; at += 8) {
    if (word_at(a, at) != word_at(b, at)) return false;
  }
  return word_at(a, size - 8) == word_at(b, size - 8);  // the last, maybe overlapping, word
}

std::uint32_t hash_key(PersonId person, std::int32_t year) {
  const std::uint64_t key =
      (static_cast<std::uint64_t>(person) << 32) | static_cast<std::uint32_t>(year);
  return static_cast<std::uint32_t>(mix64(key));
}

// ---- A flat open-addressing table of 32-bit indices into an outside array,
// with linear probing. Each slot keeps its item's 32-bit hash: the low bits pick
// the home slot, the whole value skips most comparisons, and growing needs no
// item.
class IndexTable {
 public:
  // The index whose item `matches`, or kNone.
  template <typename Matches>
  std::uint32_t find(std::uint32_t hash, Matches&& matches) const {
    if (slots_.empty()) return kNone;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.index == kNone) return kNone;
      if (slot.hash == hash && matches(slot.index)) return slot.index;
    }
  }

  // Brings the home slot of `hash` towards the cache.
  void prefetch(std::uint32_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }

  // The first index stored with `hash`, without comparing items, or kNone:
  // a guess used only to fetch memory ahead.
  std::uint32_t first_with_hash(std::uint32_t hash) const {
    if (slots_.empty()) return kNone;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      if (slots_[at].index == kNone || slots_[at].hash == hash) return slots_[at].index;
    }
  }

  // The index whose item `matches`; otherwise `new_index` is inserted and
  // returned with `true`.
  template <typename Matches>
  std::pair<std::uint32_t, bool> find_or_insert(std::uint32_t hash, std::uint32_t new_index,
                                                Matches&& matches) {
    if (!slots_.empty()) {
      const std::size_t mask = slots_.size() - 1;
      std::size_t at = hash & mask;
      for (; slots_[at].index != kNone; at = (at + 1) & mask) {
        if (slots_[at].hash == hash && matches(slots_[at].index)) return {slots_[at].index, false};
      }
      if (has_room_for(used_ + 1)) {
        slots_[at] = Slot{new_index, hash};
        ++used_;
        return {new_index, true};
      }
    }
    insert_new(hash, new_index);
    return {new_index, true};
  }

  // Inserts an index known to be absent.
  void insert_new(std::uint32_t hash, std::uint32_t index) {
    if (!has_room_for(used_ + 1)) grow_to(std::max<std::size_t>(16, slots_.size() * 2));
    place(hash, index);
    ++used_;
  }

  void clear() {
    slots_ = {};
    used_ = 0;
  }

  std::size_t memory_bytes() const { return slots_.capacity() * sizeof(Slot); }

 private:
  struct Slot {
    std::uint32_t index = kNone;
    std::uint32_t hash = 0;
  };

  // At most three quarters full: short probe runs, a few bytes per item.
  bool has_room_for(std::size_t count) const { return count * 4 <= slots_.size() * 3; }

  void place(std::uint32_t hash, std::uint32_t index) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at].index != kNone) at = (at + 1) & mask;
    slots_[at] = Slot{index, hash};
  }

  void grow_to(std::size_t capacity) {
    std::vector<Slot> old(capacity, Slot{});
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.index != kNone) place(slot.hash, slot.index);
    }
  }

  std::vector<Slot> slots_;  // a power of two in size, or empty
  std::size_t used_ = 0;
};

// ---- Entries: fixed-size chunks, so growing never moves an entry.

// 8192 entries of 152 bytes: about 1.2 MB per chunk.
constexpr unsigned kChunkBits = 13;
constexpr std::size_t kChunkSize = std::size_t{1} << kChunkBits;

// ---- The years of each person: a short list of (year, entry index) per person
// in one shared pool. A register person has a dozen years, so a lookup scans a
// cache line or two; the lists of input sorted by person lie back to back. A
// person with more than kMaxListedYears (damaged input) moves to a hash table.

constexpr std::uint16_t kMaxListedYears = 32;
constexpr std::uint16_t kYearsInTable = std::numeric_limits<std::uint16_t>::max();
constexpr std::size_t kBlockClasses = std::bit_width(unsigned{kMaxListedYears});

struct YearSlot {
  std::int32_t year;
  std::uint32_t entry;
};

struct PersonYears {
  std::uint32_t first = 0;     // the list's first slot in the pool
  std::uint16_t count = 0;     // slots in use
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
constexpr std::size_t kGroupRows = 16;
constexpr PersonId kPending = kNone - 1;  // a row whose id slot is being fetched

}  // namespace

struct ComponentMatrix::Impl {
  std::string id_bytes;         // every person's id text, back to back
  std::vector<Person> persons;  // by PersonId
  IndexTable ids;               // hash of id text -> PersonId

  std::vector<YearSlot> year_pool;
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

  // The person of the last lookup: input sorted by person skips the id table.
  PersonId recent_person = kNone;

  std::string_view text(PersonId person) const {
    return std::string_view(id_bytes.data() + persons[person].text_begin,
                            persons[person].text_size);
  }

  Entry& entry(std::size_t index) const {
    return chunks[index >> kChunkBits].get()[index & (kChunkSize - 1)];
  }

  PersonId find_person(std::string_view person_id) const {
    return ids.find(hash_text(person_id),
                    [&](std::uint32_t person) { return same_text(text(person), person_id); });
  }

  PersonId intern(std::string_view person_id) {
    if (recent_person != kNone && same_text(text(recent_person), person_id)) return recent_person;
    const auto next = checked_index(persons.size());
    checked_index(id_bytes.size() + person_id.size());  // texts stay addressable with 32 bits
    const auto [person, inserted] = ids.find_or_insert(
        hash_text(person_id), next,
        [&](std::uint32_t existing) { return same_text(text(existing), person_id); });
    if (inserted) {
      persons.push_back(
          Person{checked_index(id_bytes.size()), checked_index(person_id.size()), PersonYears{}});
      id_bytes.append(person_id);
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
    new (&entry(entry_count)) Entry{person, year, PersonYearComponents{}};
    ++entry_count;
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

  // Fetches, stage by stage, the memory that find_or_create will read for each
  // row of a group: the id slots, then the persons' texts and year lists.
  // Within a stage the rows' reads overlap; nothing is changed, and a wrong
  // guess only costs a fetch. The entries themselves are left to the caller,
  // whose row-by-row updates are independent of each other and overlap anyway.
  void prefetch_group(std::span<const std::string_view> person_ids, std::size_t begin,
                      std::size_t end) const {
    std::array<std::uint32_t, kGroupRows> hashes;
    std::array<PersonId, kGroupRows> people;
    const std::size_t rows = end - begin;
    for (std::size_t i = 0; i < rows; ++i) {
      const std::size_t row = begin + i;
      // A repeated id (input sorted by person) is served by recent_person.
      people[i] = kNone;
      if (row > 0 && same_text(person_ids[row], person_ids[row - 1])) continue;
      hashes[i] = hash_text(person_ids[row]);
      ids.prefetch(hashes[i]);
      people[i] = kPending;
    }
    for (std::size_t i = 0; i < rows; ++i) {
      if (people[i] == kNone) continue;
      people[i] = ids.first_with_hash(hashes[i]);
      if (people[i] == kNone) continue;
      __builtin_prefetch(&persons[people[i]]);
    }
    for (std::size_t i = 0; i < rows; ++i) {
      if (people[i] == kNone) continue;
      __builtin_prefetch(text(people[i]).data());
      const PersonYears& list = persons[people[i]].years;
      if (list.capacity != kYearsInTable && list.count > 0) {
        __builtin_prefetch(&year_pool[list.first]);
        __builtin_prefetch(&year_pool[list.first + list.count - 1]);
      }
    }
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
    for (auto& free : free_blocks) free = {};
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

PersonYearComponents& ComponentMatrix::find_or_create(std::string_view person_id,
                                                      std::int32_t year) {
  Impl& impl = *impl_;
  const PersonId person = impl.intern(person_id);
  std::uint32_t index = impl.find_entry(person, year);
  if (index == kNone) index = impl.append_entry(person, year);
  return impl.entry(index).values;
}

void ComponentMatrix::find_or_create_batch(std::span<const std::string_view> person_ids,
                                           std::span<const std::int32_t> row_years,
                                           std::span<PersonYearComponents*> entries) {
  if (row_years.size() != person_ids.size() || entries.size() != person_ids.size()) {
    throw std::invalid_argument("find_or_create_batch: spans of different lengths");
  }
  for (std::size_t begin = 0; begin < person_ids.size(); begin += kGroupRows) {
    const std::size_t end = std::min(person_ids.size(), begin + kGroupRows);
    impl_->prefetch_group(person_ids, begin, end);
    for (std::size_t row = begin; row < end; ++row) {
      entries[row] = &find_or_create(person_ids[row], row_years[row]);
    }
  }
}

std::optional<PersonId> ComponentMatrix::find_person(std::string_view person_id) const {
  const PersonId person = impl_->find_person(person_id);
  if (person == kNone) return std::nullopt;
  return person;
}

const PersonYearComponents* ComponentMatrix::find(PersonId person, std::int32_t year) const {
  if (person >= impl_->persons.size()) return nullptr;
  const std::uint32_t index = impl_->find_entry(person, year);
  return index == kNone ? nullptr : &impl_->entry(index).values;
}

const PersonYearComponents* ComponentMatrix::find(std::string_view person_id,
                                                  std::int32_t year) const {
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
      impl.many_years.memory_bytes() + impl.chunks.capacity() * sizeof(impl.chunks[0]) +
      impl.chunks.size() * kChunkSize * sizeof(Entry);
  for (const auto& free : impl.free_blocks) bytes += free.capacity() * sizeof(std::uint32_t);
  return bytes;
}

void ComponentMatrix::retain_years(const std::vector<std::int32_t>& kept_years) {
  std::vector<std::int32_t> kept = kept_years;
  std::sort(kept.begin(), kept.end());
  Impl& impl = *impl_;

  // Close the gaps in place; the kept entries keep their order.
  std::size_t count = 0;
  for (std::size_t i = 0; i < impl.entry_count; ++i) {
    const Entry& candidate = impl.entry(i);
    if (!std::binary_search(kept.begin(), kept.end(), candidate.year)) continue;
    if (count != i) impl.entry(count) = candidate;
    ++count;
  }
  if (count == impl.entry_count) return;

  impl.entry_count = count;
  impl.chunks.resize((count + kChunkSize - 1) >> kChunkBits);
  impl.chunks.shrink_to_fit();
  impl.rebuild_year_lists();
}

std::string_view ComponentMatrix::person_text(PersonId person) const { return impl_->text(person); }

std::size_t ComponentMatrix::chunk_count() const { return impl_->chunks.size(); }

std::span<ComponentMatrix::Entry> ComponentMatrix::chunk(std::size_t index) const {
  const std::size_t first = index << kChunkBits;
  const std::size_t length = std::min(kChunkSize, impl_->entry_count - first);
  return {impl_->chunks[index].get(), length};
}

}  // namespace corvane

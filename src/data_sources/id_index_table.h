#pragma once
// Finding person ids fast at national scale: a fixed hash of an id's bytes, an
// inline byte comparison, and a flat open-addressing table of 32-bit indices
// into an array kept elsewhere (the id texts stay where they are).
//
// The hash is fixed, not random per process: nothing ever takes an order from
// these tables, they only answer lookups.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

// Marks an empty slot, and "not found".
inline constexpr std::uint32_t kNoIndex = std::numeric_limits<std::uint32_t>::max();

// The finaliser of MurmurHash3: every input bit reaches every output bit.
inline std::uint64_t mix64(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

// Hash of an id text, mixed in eight bytes at a time, the length first.
inline std::uint32_t hash_id_text(std::string_view text) {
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
inline bool same_id_text(std::string_view a, std::string_view b) {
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

// A flat open-addressing table of 32-bit indices into an outside array, with
// linear probing. Each slot keeps its item's 32-bit hash: the low bits pick the
// home slot, the whole value skips most comparisons, and growing needs no item.
// `matches(index)` says whether the outside item at `index` is the one sought.
class IndexTable {
 public:
  // The index whose item `matches`, or kNoIndex.
  template <typename Matches>
  std::uint32_t find(std::uint32_t hash, Matches&& matches) const {
    if (slots_.empty()) return kNoIndex;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.index == kNoIndex) return kNoIndex;
      if (slot.hash == hash && matches(slot.index)) return slot.index;
    }
  }

  // Brings the home slot of `hash` towards the cache.
  void prefetch(std::uint32_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }

  // The first index stored with `hash`, without comparing items, or kNoIndex:
  // a guess used only to fetch memory ahead.
  std::uint32_t first_with_hash(std::uint32_t hash) const {
    if (slots_.empty()) return kNoIndex;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      if (slots_[at].index == kNoIndex || slots_[at].hash == hash) return slots_[at].index;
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
      for (; slots_[at].index != kNoIndex; at = (at + 1) & mask) {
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

  // Room for `count` indices without growing.
  void reserve(std::size_t count) {
    if (!has_room_for(count)) grow_to(std::bit_ceil(std::max<std::size_t>(16, count * 4 / 3 + 1)));
  }

  void clear() {
    slots_ = {};
    used_ = 0;
  }

  std::size_t size() const { return used_; }
  std::size_t memory_bytes() const { return slots_.capacity() * sizeof(Slot); }

 private:
  struct Slot {
    std::uint32_t index = kNoIndex;
    std::uint32_t hash = 0;
  };

  // At most three quarters full: short probe runs, a few bytes per item.
  bool has_room_for(std::size_t count) const { return count * 4 <= slots_.size() * 3; }

  void place(std::uint32_t hash, std::uint32_t index) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at].index != kNoIndex) at = (at + 1) & mask;
    slots_[at] = Slot{index, hash};
  }

  void grow_to(std::size_t capacity) {
    std::vector<Slot> old(capacity, Slot{});
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.index != kNoIndex) place(slot.hash, slot.index);
    }
  }

  std::vector<Slot> slots_;  // a power of two in size, or empty
  std::size_t used_ = 0;
};

}  // namespace corvane

#pragma once
// Person ids -> the position of the item that first carried them, for the joins
// of the input stages. One flat open-addressing array of (position, hash) slots
// sized once for the most ids the caller will add: a node-based hash map would
// cost an allocation and a cache miss or two per id, about a second for the
// million persons of a national cohort.
//
// The table keeps no texts: the caller's `id_at(position)` gives the id of a
// stored position. Nothing takes an order from the table.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

class IdPositions {
 public:
  // Room for `max_ids` ids, with the array at most half full.
  explicit IdPositions(std::size_t max_ids)
      : slots_(std::bit_ceil(std::max<std::size_t>(16, 2 * max_ids))) {}

  // Brings the slot where a lookup of `id` starts towards the cache: a loop
  // that calls this a few items ahead waits for main memory far less often.
  void prefetch(std::string_view id) const { __builtin_prefetch(&slots_[home(hash_of(id))]); }

  // The position stored for `id`, or none.
  template <typename IdAt>
  std::optional<std::uint32_t> find(std::string_view id, const IdAt& id_at) const {
    const std::uint64_t hash = hash_of(id);
    for (std::size_t at = home(hash);; at = next(at)) {
      const Slot& slot = slots_[at];
      if (slot.position == kEmpty) return std::nullopt;
      if (slot.hash == tag(hash) && id_at(slot.position) == id) return slot.position;
    }
  }

  // The position stored for `id`, with false; when there is none, stores
  // `position` and returns it with true. At most `max_ids` ids are stored.
  template <typename IdAt>
  std::pair<std::uint32_t, bool> find_or_insert(std::string_view id, std::uint32_t position,
                                                const IdAt& id_at) {
    const std::uint64_t hash = hash_of(id);
    std::size_t at = home(hash);
    for (; slots_[at].position != kEmpty; at = next(at)) {
      const Slot& slot = slots_[at];
      if (slot.hash == tag(hash) && id_at(slot.position) == id) return {slot.position, false};
    }
    slots_[at] = Slot{position, tag(hash)};
    return {position, true};
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
  struct Slot {
    std::uint32_t position = kEmpty;
    std::uint32_t hash = 0;  // the hash's high bits: most unequal ids differ here
  };

  static std::uint64_t hash_of(std::string_view id) { return std::hash<std::string_view>{}(id); }
  static std::uint32_t tag(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }
  std::size_t home(std::uint64_t hash) const { return hash & (slots_.size() - 1); }
  std::size_t next(std::size_t at) const { return (at + 1) & (slots_.size() - 1); }

  std::vector<Slot> slots_;  // a power of two in size
};

}  // namespace corvane

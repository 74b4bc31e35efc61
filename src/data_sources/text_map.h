#pragma once
// Maps keyed by owned text that can be searched with a string_view, so lookups
// from borrowed record fields never build a temporary string.
//
// Entries lie in one array in insertion order and are found through a flat
// table of 32-bit indices: a lookup touches two places in memory, not a chain
// of nodes, which matters with a million ids. Iteration follows insertion
// order, so it depends only on the inputs; still, the censoring tables take no
// output order from a map.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data_sources/id_index_table.h"

namespace corvane {

template <typename Value>
class TextMap {
 public:
  using Entry = std::pair<std::string, Value>;
  using iterator = typename std::vector<Entry>::iterator;
  using const_iterator = typename std::vector<Entry>::const_iterator;

  TextMap() = default;
  // Later entries of a repeated key are ignored, as with std::unordered_map.
  TextMap(std::initializer_list<std::pair<std::string_view, Value>> entries) {
    for (const auto& [key, value] : entries) emplace(key, value);
  }

  iterator find(std::string_view key) { return begin() + index_of(key); }
  const_iterator find(std::string_view key) const { return begin() + index_of(key); }

  // Adds (key, value) unless the key is present; true when added.
  std::pair<iterator, bool> emplace(std::string_view key, Value value) {
    return insert(key, std::move(value), false);
  }
  std::pair<iterator, bool> insert_or_assign(std::string_view key, Value value) {
    return insert(key, std::move(value), true);
  }

  const Value& at(std::string_view key) const {
    const auto found = find(key);
    if (found == end()) throw std::out_of_range("TextMap::at: no such key");
    return found->second;
  }

  void reserve(std::size_t count) {
    entries_.reserve(count);
    table_.reserve(count);
  }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

 private:
  // The entry index of `key`, or size() when absent.
  std::ptrdiff_t index_of(std::string_view key) const {
    const std::uint32_t found = table_.find(hash_id_text(key), [&](std::uint32_t index) {
      return same_id_text(entries_[index].first, key);
    });
    return static_cast<std::ptrdiff_t>(found == kNoIndex ? entries_.size() : found);
  }

  std::pair<iterator, bool> insert(std::string_view key, Value&& value, bool assign) {
    if (entries_.size() >= kNoIndex) throw std::length_error("TextMap: more than 2^32 - 2 entries");
    const auto next = static_cast<std::uint32_t>(entries_.size());
    const auto [index, inserted] = table_.find_or_insert(
        hash_id_text(key), next,
        [&](std::uint32_t existing) { return same_id_text(entries_[existing].first, key); });
    if (inserted) {
      entries_.emplace_back(std::string(key), std::move(value));
    } else if (assign) {
      entries_[index].second = std::move(value);
    }
    return {begin() + static_cast<std::ptrdiff_t>(index), inserted};
  }

  std::vector<Entry> entries_;
  IndexTable table_;
};

}  // namespace corvane

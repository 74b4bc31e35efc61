/*
 * Builds the per-stratum birth-day lists and answers window lookups on them. The constructor walks
 * the subjects once, gives each new combination of stratum values the next stratum number, stores
 * an owned copy of it as the map key and keeps the first subject's borrowed texts in values_, then
 * sorts every list. Lookups by borrowed StratumValues probe the map without building a StratumKey,
 * through the transparent hash and equality, so both must agree on the two key forms.
 * window_entries narrows a sorted list by two partition points.
 */
#include "pairloom/control_index.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "pairloom/day_number.h"

namespace pairloom {
namespace {

// Stands for an absent value in both hash overloads, so the two key forms hash an absent entry
// alike.
constexpr std::size_t kAbsentHash = 0x51ed270b27e5b3a9ULL;

std::size_t combine(std::size_t seed, std::size_t value) {
  return (seed ^ value) * 0x100000001b3ULL + 0x9e3779b97f4a7c15ULL;
}

std::size_t hash_value(const std::optional<std::string_view>& value) {
  return value ? std::hash<std::string_view>{}(*value) : kAbsentHash;
}

// By birth day, then by position: a total order, so every sort algorithm gives
// the same list and equal birth days keep subject order.
struct EntryLess {
  bool operator()(const IndexEntry& a, const IndexEntry& b) const {
    return a.birth_day != b.birth_day ? a.birth_day < b.birth_day : a.position < b.position;
  }
};

std::int32_t saturate_32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::size_t ControlIndex::KeyHash::operator()(const StratumKey& key) const {
  // Seeding with the length and feeding each entry through the same per-value hash as the
  // StratumValues overload makes an owned key and its borrowed view hash alike, which the
  // heterogeneous find relies on.
  std::size_t seed = key.size();
  for (const auto& value : key) {
    seed = combine(seed, value ? hash_value(std::string_view(*value)) : kAbsentHash);
  }
  return seed;
}

std::size_t ControlIndex::KeyHash::operator()(StratumValues values) const {
  std::size_t seed = values.size();
  for (const auto& value : values) seed = combine(seed, hash_value(value));
  return seed;
}

bool ControlIndex::KeyEqual::operator()(StratumValues a, const StratumKey& b) const {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Absence must match entry by entry, so a missing attribute never equals any text.
    if (a[i].has_value() != b[i].has_value()) return false;
    if (a[i] && *a[i] != std::string_view(*b[i])) return false;
  }
  return true;
}

ControlIndex::ControlIndex(std::span<const MatchingSubject> subjects,
                           std::span<const std::string> strata_keys)
    : key_count_(strata_keys.size()) {
  if (key_count_ == 0) {
    auto& all = lists_.emplace_back();
    all.reserve(subjects.size());
    for (std::uint64_t position = 0; position < subjects.size(); ++position) {
      all.push_back({day_number(subjects[position].participant.birth_date), position});
    }
  } else {
    std::vector<StratumValue> values(key_count_);  // reused for every subject
    stratum_ids_.reserve(subjects.size());
    for (std::uint64_t position = 0; position < subjects.size(); ++position) {
      const Participant& participant = subjects[position].participant;
      collect_stratum_values_into(participant.attributes, strata_keys, values);
      // The borrowed values are probed directly; a StratumKey is allocated only for a combination
      // seen for the first time.
      auto found = ids_.find(StratumValues(values));
      if (found == ids_.end()) {
        StratumKey key;
        key.reserve(values.size());
        for (const auto& value : values) {
          key.push_back(value ? std::optional<std::string>(std::string(*value)) : std::nullopt);
        }
        // The new stratum number is the list count before the push, so numbers follow first
        // appearance and index lists_ and values_ in step.
        found = ids_.emplace(std::move(key), lists_.size()).first;
        lists_.emplace_back();
        values_.insert(values_.end(), values.begin(), values.end());
      }
      stratum_ids_.push_back(found->second);
      lists_[found->second].push_back({day_number(participant.birth_date), position});
    }
  }
  // Sorting once after all pushes, rather than on each insert, keeps construction at one pass plus
  // one sort per list.
  for (auto& list : lists_) std::sort(list.begin(), list.end(), EntryLess{});
}

std::span<const IndexEntry> ControlIndex::list_for(StratumValues stratum) const {
  // Without keys the constructor always made exactly one list, so front is valid even with no
  // subjects.
  if (key_count_ == 0) return lists_.front();
  const auto found = ids_.find(stratum);
  // An unseen combination gives an empty span rather than an error.
  if (found == ids_.end()) return {};
  return lists_[found->second];
}

std::span<const IndexEntry> window_entries(std::span<const IndexEntry> list, std::int32_t day,
                                           std::int32_t window) {
  // Computed in 64 bits and clamped: day 2,147,483,000 with a window of 1,000 gives a high bound
  // of 2,147,483,647 instead of wrapping around.
  const std::int32_t low = saturate_32(std::int64_t{day} - window);
  const std::int32_t high = saturate_32(std::int64_t{day} + window);
  const auto first = std::partition_point(
      list.begin(), list.end(), [low](const IndexEntry& entry) { return entry.birth_day < low; });
  // The second search starts at first, so last is never before first and the span is well formed.
  const auto last = std::partition_point(
      first, list.end(), [high](const IndexEntry& entry) { return entry.birth_day <= high; });
  return {first, last};
}

}  // namespace pairloom

#pragma once
// The subjects arranged for the birth-date window lookup: per stratum, a list
// of (birth day number, position) sorted by day and then by position, so equal
// birth days always come in subject order and a seed always draws the same controls.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pairloom/criteria.h"
#include "pairloom/subject.h"

namespace pairloom {

struct IndexEntry {
  std::int32_t birth_day;  // day_number of the birth date
  std::uint64_t position;  // the subject's position in the run
  friend bool operator==(const IndexEntry&, const IndexEntry&) = default;
};

// A stratum's values as owned texts, so subjects lacking an attribute are
// grouped by their pattern of absent entries.
using StratumKey = std::vector<std::optional<std::string>>;

class ControlIndex {
 public:
  // Groups the subjects by their values of `strata_keys` (collect_stratum_values);
  // with no keys every subject is in the one list.
  ControlIndex(std::span<const MatchingSubject> subjects, std::span<const std::string> strata_keys);

  // The list of the stratum with the values `stratum` (ignored without keys);
  // empty when no subject has those values.
  std::span<const IndexEntry> list_for(StratumValues stratum) const;
  // The list holding the subject at `position`.
  std::span<const IndexEntry> list_of(std::uint64_t position) const {
    return lists_[stratum_of(position)];
  }
  // The stratum values of the subject at `position`, one per key (empty without keys).
  StratumValues stratum_values(std::uint64_t position) const {
    return std::span(values_).subspan(stratum_of(position) * key_count_, key_count_);
  }

  std::size_t stratum_count() const { return lists_.size(); }
  // The number of the stratum holding the subject at `position` (0 without keys)
  // and the list of a stratum by its number.
  std::size_t stratum_of(std::uint64_t position) const {
    return key_count_ == 0 ? 0 : stratum_ids_[position];
  }
  std::span<const IndexEntry> list_at(std::size_t stratum) const { return lists_[stratum]; }

 private:
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(const StratumKey& key) const;
    std::size_t operator()(StratumValues values) const;
  };
  struct KeyEqual {
    using is_transparent = void;
    bool operator()(const StratumKey& a, const StratumKey& b) const { return a == b; }
    bool operator()(StratumValues a, const StratumKey& b) const;
    bool operator()(const StratumKey& a, StratumValues b) const { return (*this)(b, a); }
  };

  std::size_t key_count_;
  std::vector<std::vector<IndexEntry>> lists_;  // by stratum, in order of first appearance
  std::vector<StratumValue> values_;      // key_count_ per stratum, the texts of its first subject
  std::vector<std::size_t> stratum_ids_;  // by subject position
  std::unordered_map<StratumKey, std::size_t, KeyHash, KeyEqual> ids_;
};

// The entries of a sorted list whose birth day lies within `window` days of
// `day`, the bounds saturating at the 32-bit limits; found by two binary searches.
std::span<const IndexEntry> window_entries(std::span<const IndexEntry> list, std::int32_t day,
                                           std::int32_t window);

}  // namespace pairloom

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
  // `strata` holds `key_count` values per subject, in subject order; with no
  // keys (key_count 0) every subject is in the one list.
  ControlIndex(std::span<const MatchingSubject> subjects, std::span<const StratumValue> strata,
               std::size_t key_count);

  // The list of a case with the stratum values `stratum` (ignored without keys);
  // empty when no subject has those values.
  std::span<const IndexEntry> list_for(StratumValues stratum) const;

  std::size_t stratum_count() const { return stratified_ ? strata_.size() : 1; }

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

  bool stratified_ = false;
  std::vector<IndexEntry> all_;
  std::unordered_map<StratumKey, std::vector<IndexEntry>, KeyHash, KeyEqual> strata_;
};

// The entries of a sorted list whose birth day lies within `window` days of
// `day`, the bounds saturating at the 32-bit limits; found by two binary searches.
std::span<const IndexEntry> window_entries(std::span<const IndexEntry> list, std::int32_t day,
                                           std::int32_t window);

}  // namespace pairloom

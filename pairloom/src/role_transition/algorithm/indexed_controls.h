#pragma once
// The eligible controls of each case of a role-transition run, found without
// visiting every candidate of the case's birth-date window.
//
// The plain search checks every candidate of the window against every rule,
// so its work grows with cases x window, both of which grow with the cohort.
// Here the rules are applied by the structure of the lists instead:
// - the strata and the gender rule pick the list: a stratum's list, split by
//   gender when that rule is on, keeps the stratum list's order;
// - the window is a range of that list;
// - the rules that only ever take candidates away for good (an event on or
//   before the case's, a drawn control, a used unique key) mark entries
//   inactive in a Fenwick tree;
// - the rules that exclude a few candidates per case (the same id, the same
//   family) are applied by looking up the case's id and family groups.
// The case's eligible list is then the active entries of the range minus those
// few, in list order, and its k-th entry is found by counting: the same list,
// in the same order, as the plain search gives, so the draws are the same.
// Only the entries within the window of some case of their stratum are kept.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "matching/index/text_groups.h"
#include "pairloom/active_counts.h"
#include "pairloom/control_index.h"
#include "pairloom/criteria.h"
#include "pairloom/role_transition.h"
#include "pairloom/subject.h"

namespace pairloom {

// The caller's rules as the index applies them.
struct IndexedRules {
  bool same_gender = false;       // an enabled gender rule
  bool different_family = false;  // the same-family rule
  // A parent-date rule that allows a pair only because one of the two lacks
  // the date it compares: it holds while no subject of the index has that date.
  bool first_parent_dates_absent = false;
  bool second_parent_dates_absent = false;
};

// The rules of `constraints` when the index can apply all of them; none when
// one of them can only be asked pair by pair.
std::optional<IndexedRules> indexed_rules(ConstraintList constraints);

class IndexedControls {
 public:
  // `cases` in case order. Every case must have an event date.
  IndexedControls(std::span<const MatchingSubject> subjects, const MatchCriteria& criteria,
                  IndexedRules rules, const ControlIndex& index,
                  std::span<const std::uint64_t> cases);

  // False when a kept subject has a parent date that `rules` needs absent:
  // the index cannot then apply the parent rule.
  bool applies_every_rule() const { return applies_every_rule_; }

  // The eligible list of one case, valid until the next call that changes
  // which subjects are retired.
  class Eligible {
   public:
    std::uint64_t size() const { return size_; }
    // The position of the entry at `rank` in the eligible list.
    std::uint64_t at(std::uint64_t rank) const;

   private:
    friend class IndexedControls;
    const IndexedControls* owner_ = nullptr;
    std::uint32_t list_ = 0;
    std::size_t active_before_window_ = 0;
    std::uint64_t size_ = 0;
  };

  // Retires every subject whose event came on or before the case's event date
  // (cases come in event-date order), then gives the case's eligible list.
  Eligible eligible_for(std::uint64_t case_position);
  // A drawn control that may not be drawn again.
  void retire(std::uint64_t position);
  // Every subject whose unique key is `key`.
  void retire_unique_key(std::string_view key);

 private:
  static constexpr std::uint32_t kNotKept = std::numeric_limits<std::uint32_t>::max();

  // The kept entries of one stratum (and gender), in the stratum list's order.
  struct List {
    std::vector<std::int32_t> birth_days;
    std::vector<std::uint64_t> positions;
    ActiveCounts active{0};
  };

  void keep_window_entries(const ControlIndex& index, std::span<const std::uint64_t> cases);
  // Adds the active members of `group` in the case's list and window to `excluded_`.
  void exclude_members(std::span<const TextGroups::Member> group, std::uint32_t list,
                       std::size_t first, std::size_t last);

  std::span<const MatchingSubject> subjects_;
  const MatchCriteria& criteria_;
  IndexedRules rules_;
  std::vector<List> lists_;
  std::vector<std::uint32_t> list_of_;   // by position; kNotKept when not kept
  std::vector<std::uint32_t> place_of_;  // by position: the place in its list
  TextGroups ids_;
  TextGroups families_;
  TextGroups unique_keys_;
  bool applies_every_rule_ = true;
  std::vector<std::uint64_t> events_;  // positions of subjects with an event, by event date
  std::size_t events_retired_ = 0;
  std::vector<std::size_t> excluded_;  // places, for the current case
};

}  // namespace pairloom

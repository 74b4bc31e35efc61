/*
 * Turns a run's constraints into flags the index can apply. It then builds lists per stratum (and
 * per gender) that hold only the entries within some case's birth-date window, each list with
 * active counts, plus id, family and unique-key groups and an order of subjects by event date.
 * eligible_for retires subjects by event date, finds the case's window by binary search, and
 * subtracts the active entries that share the case's id or family. Eligible::at maps a rank to a
 * position by counting active entries. eligible_for must be called in event-date order, because
 * its retirement cursor only moves forward.
 */
#include "role_transition/algorithm/indexed_controls.h"

#include "pairloom/constraints.h"
#include "pairloom/day_number.h"

namespace pairloom {

// Any constraint type not matched below returns none, and the run then uses the plain search.
std::optional<IndexedRules> indexed_rules(ConstraintList constraints) {
  IndexedRules rules;
  for (const MatchConstraint& constraint : constraints) {
    if (const auto* gender = dynamic_cast<const GenderMismatch*>(&constraint)) {
      // The OR keeps the rule on once any enabled gender constraint is seen; a disabled one leaves
      // the flag as it was.
      rules.same_gender = rules.same_gender || gender->enabled();
    } else if (dynamic_cast<const SameFamily*>(&constraint)) {
      rules.different_family = true;
    } else if (const auto* parents = dynamic_cast<const ParentDateMismatch*>(&constraint)) {
      if (parents->mode() == ParentDateMode::Off) continue;
      // With dates required, a subject without them is rejected pair by pair.
      if (parents->require_dates()) return std::nullopt;
      rules.first_parent_dates_absent = true;
      // FirstParentOnly needs only first-parent dates absent; any other mode that is not Off also
      // needs the second parent's dates absent.
      rules.second_parent_dates_absent =
          rules.second_parent_dates_absent || parents->mode() != ParentDateMode::FirstParentOnly;
    } else {
      return std::nullopt;
    }
  }
  return rules;
}

IndexedControls::IndexedControls(std::span<const MatchingSubject> subjects,
                                 const MatchCriteria& criteria, IndexedRules rules,
                                 const ControlIndex& index, std::span<const std::uint64_t> cases)
    : subjects_(subjects),
      criteria_(criteria),
      rules_(rules),
      list_of_(subjects.size(), kNotKept),
      place_of_(subjects.size(), 0) {
  // Fills lists_, list_of_ and place_of_, which everything below reads.
  keep_window_entries(index, cases);

  // A case looks up the groups of its own id and family only, so only the
  // members sharing a case's text join those groups: a few per case rather
  // than every kept entry, and the tables stay small enough for the cache.
  TextGroups case_ids;
  // These case groups are only asked contains, which works without finish, so they are never
  // finished.
  TextGroups case_families;
  case_ids.reserve(cases.size());
  case_families.reserve(cases.size());
  for (const std::uint64_t position : cases) {
    const Participant& participant = subjects_[position].participant;
    case_ids.add(participant.id, {});
    if (participant.family_id) case_families.add(*participant.family_id, {});
  }
  // Any kept subject may be drawn, and its unique key then retires its group.
  if (criteria_.unique_key) {
    std::size_t kept_count = 0;
    for (const List& kept : lists_) kept_count += kept.positions.size();
    // Each kept entry adds at most one key, so the kept count bounds the additions.
    unique_keys_.reserve(kept_count);
  }

  // Members join their groups by list and place, the order a case's window
  // search within a group relies on.
  for (std::uint32_t list = 0; list < lists_.size(); ++list) {
    List& kept = lists_[list];
    // Every kept entry starts active.
    kept.active = ActiveCounts(kept.positions.size());
    for (std::uint32_t place = 0; place < kept.positions.size(); ++place) {
      const Participant& participant = subjects_[kept.positions[place]].participant;
      if ((rules_.first_parent_dates_absent && participant.first_parent_birth_date) ||
          (rules_.second_parent_dates_absent && participant.second_parent_birth_date)) {
        // Returning leaves the groups unfinished and events_ empty; the run then drops this
        // object.
        applies_every_rule_ = false;
        return;
      }
      // Adding by ascending list and place keeps each group sorted by (list, place), which
      // exclude_members' partition_point needs.
      if (case_ids.contains(participant.id)) ids_.add(participant.id, {list, place});
      if (rules_.different_family && participant.family_id &&
          case_families.contains(*participant.family_id)) {
        families_.add(*participant.family_id, {list, place});
      }
      if (criteria_.unique_key) {
        if (const auto key = matching_unique_key(subjects_[kept.positions[place]], criteria_)) {
          unique_keys_.add(*key, {list, place});
        }
      }
    }
  }
  ids_.finish();
  families_.finish();
  unique_keys_.finish();

  for (std::uint64_t position = 0; position < subjects_.size(); ++position) {
    if (subjects_[position].event_date) events_.push_back(position);
  }
  // The stable sort keeps subjects with equal event dates in position order. events_ also holds
  // unkept subjects, which retire skips.
  std::stable_sort(events_.begin(), events_.end(), [this](std::uint64_t a, std::uint64_t b) {
    return *subjects_[a].event_date < *subjects_[b].event_date;
  });
}

void IndexedControls::keep_window_entries(const ControlIndex& index,
                                          std::span<const std::uint64_t> cases) {
  // Birth days of the cases, by stratum.
  std::vector<std::vector<std::int64_t>> case_days(index.stratum_count());
  for (const std::uint64_t position : cases) {
    case_days[index.stratum_of(position)].push_back(
        day_number(subjects_[position].participant.birth_date));
  }
  const std::int64_t window = criteria_.birth_date_window_days;
  for (std::size_t stratum = 0; stratum < case_days.size(); ++stratum) {
    std::vector<std::int64_t>& days = case_days[stratum];
    if (days.empty()) continue;
    // Sorting makes the walk below a merge against the entries' ascending birth days.
    std::sort(days.begin(), days.end());
    // The stratum's lists, one per gender when the gender rule is on.
    std::vector<std::pair<std::optional<std::string_view>, std::uint32_t>> by_gender;
    std::size_t next_case = 0;
    for (const IndexEntry& entry : index.list_at(stratum)) {
      // Both lists ascend by birth day: skip the case days too early for this entry.
      while (next_case < days.size() && days[next_case] < std::int64_t{entry.birth_day} - window) {
        ++next_case;
      }
      if (next_case == days.size()) break;
      // This entry is too early for every remaining case, but later entries may still fit.
      if (days[next_case] > std::int64_t{entry.birth_day} + window) continue;

      const std::optional<std::string_view> gender =
          rules_.same_gender ? subjects_[entry.position].participant.gender : std::nullopt;
      auto found = std::find_if(by_gender.begin(), by_gender.end(),
                                [&](const auto& known) { return known.first == gender; });
      if (found == by_gender.end()) {
        by_gender.emplace_back(gender, static_cast<std::uint32_t>(lists_.size()));
        lists_.emplace_back();
        found = by_gender.end() - 1;
      }
      List& list = lists_[found->second];
      // list_of_ indexes into lists_ across all strata; the place is the entry's index in that
      // list.
      list_of_[entry.position] = found->second;
      place_of_[entry.position] = static_cast<std::uint32_t>(list.positions.size());
      list.birth_days.push_back(entry.birth_day);
      list.positions.push_back(entry.position);
    }
  }
}

IndexedControls::Eligible IndexedControls::eligible_for(std::uint64_t case_position) {
  const MatchingSubject& case_subject = subjects_[case_position];
  // This includes the case itself, since its event date is not after its own, so a case is
  // inactive before it draws and is never its own control.
  while (events_retired_ < events_.size() &&
         *subjects_[events_[events_retired_]].event_date <= *case_subject.event_date) {
    retire(events_[events_retired_++]);
  }

  Eligible eligible;
  eligible.owner_ = this;
  eligible.list_ = list_of_[case_position];  // a case lies in its own window, so it is kept
  const List& list = lists_[eligible.list_];
  const std::int64_t day = day_number(case_subject.participant.birth_date);
  const std::int64_t window = criteria_.birth_date_window_days;
  const auto first =
      std::partition_point(list.birth_days.begin(), list.birth_days.end(),
                           [&](std::int32_t birth_day) { return birth_day < day - window; });
  const auto last = std::partition_point(first, list.birth_days.end(), [&](std::int32_t birth_day) {
    return birth_day <= day + window;
  });
  const auto first_place = static_cast<std::size_t>(first - list.birth_days.begin());
  const auto last_place = static_cast<std::size_t>(last - list.birth_days.begin());

  // Active candidates of the window that share the case's id or family.
  excluded_.clear();
  exclude_members(ids_.members(case_subject.participant.id), eligible.list_, first_place,
                  last_place);
  if (rules_.different_family && case_subject.participant.family_id) {
    exclude_members(families_.members(*case_subject.participant.family_id), eligible.list_,
                    first_place, last_place);
  }
  // A member sharing both id and family would appear twice; at() needs ascending, distinct places.
  std::sort(excluded_.begin(), excluded_.end());
  excluded_.erase(std::unique(excluded_.begin(), excluded_.end()), excluded_.end());

  eligible.active_before_window_ = list.active.active_before(first_place);
  eligible.size_ =
      list.active.active_before(last_place) - eligible.active_before_window_ - excluded_.size();
  return eligible;
}

void IndexedControls::exclude_members(std::span<const TextGroups::Member> group, std::uint32_t list,
                                      std::size_t first, std::size_t last) {
  // The group ascends by (list, place), so this finds the first member at or after the window
  // start in this list.
  const auto from = std::partition_point(group.begin(), group.end(), [&](const auto& member) {
    return member.list < list || (member.list == list && member.place < first);
  });
  const ActiveCounts& active = lists_[list].active;
  for (auto member = from; member != group.end(); ++member) {
    if (member->list != list || member->place >= last) break;
    // Inactive members are already left out of the window's active count, so only active ones are
    // subtracted.
    if (active.active(member->place)) excluded_.push_back(member->place);
  }
}

std::uint64_t IndexedControls::Eligible::at(std::uint64_t rank) const {
  const List& list = owner_->lists_[list_];
  const std::vector<std::size_t>& excluded = owner_->excluded_;
  // The (rank + skipped)-th active entry of the window, where `skipped` counts
  // the excluded entries up to it; the excluded places ascend.
  std::size_t skipped = 0;
  // With active_before_window_ 2, rank 0, excluded [5], and active places 5 and 7 at ranks 2 and
  // 3: place 5 is excluded, skipped becomes 1, and rank 3 gives place 7.
  std::size_t place = list.active.nth_active(active_before_window_ + rank);
  while (skipped < excluded.size() && excluded[skipped] <= place) {
    ++skipped;
    place = list.active.nth_active(active_before_window_ + rank + skipped);
  }
  return list.positions[place];
}

void IndexedControls::retire(std::uint64_t position) {
  const std::uint32_t list = list_of_[position];
  // Unkept subjects belong to no list; deactivating an already inactive place changes nothing.
  if (list != kNotKept) lists_[list].active.deactivate(place_of_[position]);
}

void IndexedControls::retire_unique_key(std::string_view key) {
  // A key held by no kept subject gives an empty group.
  for (const TextGroups::Member& member : unique_keys_.members(key)) {
    lists_[member.list].active.deactivate(member.place);
  }
}

}  // namespace pairloom

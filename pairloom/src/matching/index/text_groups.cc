/*
 * Gives each distinct text a group number through a linear-probing table of 64-bit entries, and
 * records the group of every added member. finish then scatters the members into one array ordered
 * by group. add and reserve grow the table before it could pass half full, so the probe loop in
 * slot_of always reaches an empty slot. contains and members only read. finish must come after the
 * last add, because it empties the per-member lists that add fills.
 */
#include "matching/index/text_groups.h"

#include <algorithm>
#include <functional>

namespace pairloom {
void TextGroups::add(std::string_view text, const Member& member) {
  // The check counts the text as new even when it repeats. With 16 slots, the ninth text ((8 + 1)
  // * 2 = 18 > 16) first doubles the table to 32.
  if ((texts_.size() + 1) * 2 > table_.size()) grow_table();
  const std::size_t hash = std::hash<std::string_view>{}(text);
  const std::size_t slot = slot_of(text, hash);
  if (table_[slot] == kEmpty) {
    table_[slot] = slot_entry(static_cast<std::uint32_t>(texts_.size()), hash);
    texts_.push_back(text);
    hashes_.push_back(hash);
  }
  // A repeated text finds its existing slot, so its member joins that slot's group.
  member_groups_.push_back(group_in(table_[slot]));
  added_.push_back(member);
}

void TextGroups::reserve(std::size_t members) {
  member_groups_.reserve(members);
  added_.reserve(members);
  // At most one group per member; the table is kept at most half full.
  std::size_t slots = 16;
  while (slots < members * 2) slots *= 2;
  if (slots > table_.size()) {
    // Halving first makes grow_table's doubling land exactly on `slots`. For example, 100 members
    // give 256 slots: the table is resized to 128, then doubled to 256.
    table_.resize(slots / 2);  // grow_table doubles the size and re-places the groups
    grow_table();
  }
}

bool TextGroups::contains(std::string_view text) const {
  if (table_.empty()) return false;
  return table_[slot_of(text, std::hash<std::string_view>{}(text))] != kEmpty;
}

std::size_t TextGroups::slot_of(std::string_view text, std::size_t hash) const {
  const std::size_t mask = table_.size() - 1;
  std::size_t slot = hash & mask;
  // The same high 32 hash bits that slot_entry stores; comparing them first skips most text
  // comparisons.
  const std::uint64_t tag = slot_entry(0, hash) >> 32;
  while (table_[slot] != kEmpty) {
    if (table_[slot] >> 32 == tag && texts_[group_in(table_[slot])] == text) break;
    slot = (slot + 1) & mask;
  }
  return slot;
}

void TextGroups::grow_table() {
  // A floor of 16 gives the first add a power-of-two size, which the masking in slot_of and here
  // relies on.
  table_.assign(std::max<std::size_t>(16, table_.size() * 2), kEmpty);
  const std::size_t mask = table_.size() - 1;
  for (std::uint32_t group = 0; group < texts_.size(); ++group) {
    std::size_t slot = hashes_[group] & mask;
    while (table_[slot] != kEmpty) slot = (slot + 1) & mask;
    table_[slot] = slot_entry(group, hashes_[group]);
  }
}

void TextGroups::finish() {
  // Counting pass: group sizes, their starts, then every member to its place.
  group_begin_.assign(texts_.size() + 1, 0);
  // For groups [1, 0, 1], the counts become [0, 1, 2]; the prefix sums then give [0, 1, 3], so
  // group 0 spans [0, 1) and group 1 spans [1, 3).
  for (const std::uint32_t group : member_groups_) ++group_begin_[group + 1];
  for (std::size_t group = 0; group < texts_.size(); ++group) {
    group_begin_[group + 1] += group_begin_[group];
  }
  std::vector<std::size_t> next(group_begin_.begin(), group_begin_.end() - 1);
  members_.resize(added_.size());
  // Walking members in order of addition keeps each group's members in that order.
  for (std::size_t i = 0; i < added_.size(); ++i) members_[next[member_groups_[i]]++] = added_[i];
  added_ = {};
  member_groups_ = {};
}

std::span<const TextGroups::Member> TextGroups::members(std::string_view text) const {
  if (table_.empty()) return {};
  const std::size_t slot = slot_of(text, std::hash<std::string_view>{}(text));
  if (table_[slot] == kEmpty) return {};
  const std::uint32_t group = group_in(table_[slot]);
  return std::span(members_).subspan(group_begin_[group],
                                     group_begin_[group + 1] - group_begin_[group]);
}

}  // namespace pairloom

#pragma once
// Members of a run grouped by a text of theirs (an id, a family, a unique key).
//
// Each text gets a group number from a flat open-addressing table (a hash
// and a text comparison per member, no allocation per group); the members are
// then laid out group by group in one array by a counting pass that keeps
// their order of addition. A group is one contiguous range, found by one lookup.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace pairloom {

class TextGroups {
 public:
  struct Member {
    std::uint32_t list;
    std::uint32_t place;
  };

  // Adds a member of the group of `text`. Members of a group keep the order
  // in which they were added.
  void add(std::string_view text, const Member& member);
  // Room for `members` additions without growing the table on the way.
  void reserve(std::size_t members);
  // True when a member with `text` was added.
  bool contains(std::string_view text) const;
  // Lays the members out by group; call once, after the last add.
  void finish();
  // The members of the group of `text`; empty when no member has it.
  std::span<const Member> members(std::string_view text) const;

 private:
  // A table slot holds the group number + 1 in its low half (0: empty) and the
  // high half of the text's hash in its high half, so most probes of other
  // texts are told apart without reading the group's text.
  static constexpr std::uint64_t kEmpty = 0;
  static std::uint64_t slot_entry(std::uint32_t group, std::size_t hash) {
    return (static_cast<std::uint64_t>(hash) >> 32 << 32) | (std::uint64_t{group} + 1);
  }
  static std::uint32_t group_in(std::uint64_t entry) {
    return static_cast<std::uint32_t>(entry & 0xffffffffU) - 1;
  }

  // The table slot holding the group of `text`, or the empty slot where it would go.
  std::size_t slot_of(std::string_view text, std::size_t hash) const;
  void grow_table();

  std::vector<std::uint64_t> table_;          // power-of-two size, at most half full
  std::vector<std::string_view> texts_;       // by group
  std::vector<std::size_t> hashes_;           // by group, for growing the table
  std::vector<std::uint32_t> member_groups_;  // by member, in order of addition
  std::vector<Member> added_;                 // in order of addition; emptied by finish()
  std::vector<std::size_t> group_begin_;      // by group, plus the end
  std::vector<Member> members_;               // by group
};

}  // namespace pairloom

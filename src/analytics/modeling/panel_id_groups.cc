/*
 * Groups panel row positions by panel_id with a hash map that only maps an id to its group index;
 * groups are appended in first-appearance order. Both overloads share one template, one over every
 * position and one over a given list.
 */
#include "analytics/modeling/panel_id_groups.h"

#include <ranges>
#include <string_view>
#include <unordered_map>

namespace corvane {
namespace {

template <typename Positions>
PanelIdGroups group_positions(std::span<const PersonYearPanelRow> rows,
                              const Positions& positions) {
  PanelIdGroups out;
  // The map only answers "which group"; the group order is first appearance.
  std::unordered_map<std::string_view, std::size_t> group_of;
  for (const std::size_t position : positions) {
    const std::string_view id = rows[position].panel_id();
    // try_emplace stores the next index only for a new id; an id seen before finds its existing
    // group.
    auto [it, inserted] = group_of.try_emplace(id, out.groups.size());
    if (inserted) out.groups.emplace_back();
    out.groups[it->second].push_back(position);
  }
  return out;
}

}  // namespace

PanelIdGroups group_by_panel_id(std::span<const PersonYearPanelRow> rows) {
  return group_positions(rows, std::views::iota(std::size_t{0}, rows.size()));
}

PanelIdGroups group_by_panel_id(std::span<const PersonYearPanelRow> rows,
                                std::span<const std::size_t> positions) {
  return group_positions(rows, positions);
}

}  // namespace corvane

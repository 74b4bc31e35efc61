#include "analytics/modeling/cumulative_person_rows.h"

#include <cmath>

namespace corvane {

void build_cumulative_person_rows(std::span<const PersonYearPanelRow> rows,
                                  const PanelIdGroups& groups, double rate,
                                  std::int32_t entry_end_year, CumulativePersonRows& out) {
  out.rows.clear();
  out.components.clear();
  // Reserved up front: the rows keep pointers into this list.
  out.components.reserve(groups.groups.size());
  out.rows.reserve(groups.groups.size());
  for (const std::vector<std::size_t>& group : groups.groups) {
    if (group.empty()) continue;
    const PersonYearPanelRow& first = rows[group.front()];
    if (first.index_year() > entry_end_year) continue;
    double discounted = -0.0;
    for (const std::size_t position : group) {
      const PersonYearPanelRow& row = rows[position];
      discounted += row.total_cost() * row.year_fraction /
                    std::pow(1.0 + rate, static_cast<double>(row.followup_year()));
    }
    PersonYearComponents& components = out.components.emplace_back(*first.components);
    // The total is the sum of the four costs: with the other three at -0.0,
    // the identity of addition, it is the discounted sum exactly.
    components.lpr_cost = -0.0;
    components.lmdb_cost = -0.0;
    components.primary_care_cost = -0.0;
    components.hospital_drug_cost = discounted;
    PersonYearPanelRow& person_row = out.rows.emplace_back(first);
    person_row.components = &components;
    person_row.year = first.index_year();
  }
}

}  // namespace corvane

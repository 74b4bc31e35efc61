#include "analytics/modeling/expanded_age_analysis.h"

#include <array>
#include <cstdint>
#include <optional>

#include "analytics/matching/case_control_matching.h"
#include "analytics/matching/matching_reach.h"
#include "analytics/modeling/group_cost_means.h"
#include "analytics/panels/matched_panel_persons.h"
#include "analytics/panels/person_year_panel_expansion.h"

namespace corvane {
namespace {

constexpr std::array<const char*, 3> kBands = {"0-5", "6-11", "12-17"};

// The band of an index diagnosis age: 0 for "0-5" (negative ages included),
// 1 for "6-11", 2 for "12-17"; none above 17.
std::optional<std::size_t> band_of(std::int32_t dx_age) {
  if (dx_age <= 5) return 0;
  if (dx_age <= 11) return 1;
  if (dx_age <= 17) return 2;
  return std::nullopt;
}

// The matched panel of a matching run with the wider diagnosis-age limit.
PersonYearPanel expanded_matched_panel(const ModelingStageInputs& inputs) {
  const CohortWindow& window = inputs.window;
  // Only the pairs are kept, so the run needs only the persons within reach of a
  // case; as that list is the run's own reach, the run hands all of it to the library.
  const MatchingRunOutput matching = run_case_control_matching(
      persons_in_matching_reach(inputs.persons, window, window.expanded_max_age_dx,
                                inputs.matching.match_caliper_days),
      window, inputs.matching, inputs.models.bootstrap_seed, window.expanded_max_age_dx,
      MatchingSubjects::Everyone);
  std::vector<PairIds> pair_ids;
  pair_ids.reserve(matching.pairs.size());
  for (const MatchedPairRow& pair : matching.pairs) {
    pair_ids.push_back(PairIds{pair.pair_id, pair.case_id, pair.control_id});
  }
  return expand_person_year_panel(expand_matched_pairs(inputs.persons, pair_ids), inputs.years,
                                  window.follow_up_years, inputs.censoring, inputs.components);
}

}  // namespace

std::vector<ExpandedAgeResultRow> build_expanded_age_rows(const ModelingStageInputs& inputs) {
  std::array<GroupCostMeans, kBands.size()> bands;
  {
    const PersonYearPanel panel = expanded_matched_panel(inputs);
    for (const PersonYearPanelRow& row : panel.rows()) {
      const std::optional<std::int32_t> dx_age = row.index_dx_age();
      if (!dx_age) continue;
      const std::optional<std::size_t> band = band_of(*dx_age);
      if (band) bands[*band].add(row.is_scd(), row.total_cost(), row.year_fraction);
    }
  }  // the panel and its matching run are released here

  std::vector<ExpandedAgeResultRow> rows;
  rows.reserve(kBands.size());
  for (std::size_t i = 0; i < kBands.size(); ++i) {
    const double scd = bands[i].scd_mean();
    const double non_scd = bands[i].non_scd_mean();
    rows.push_back({kBands[i], scd, non_scd, scd - non_scd, non_scd == 0 ? 0.0 : scd / non_scd});
  }
  return rows;
}

}  // namespace corvane

#pragma once
// The protocol's primary endpoints for the matched cohort: each panel member's
// mean cost per observed person-year and discounted cumulative costs, averaged
// per exposure group.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "analytics/modeling/panel_id_groups.h"
#include "analytics/modeling/primary_outcome_row.h"
#include "analytics/panels/person_year_panel.h"
#include "config/model_settings.h"

namespace corvane {

// One panel member (one pair role of one matched pair).
struct PersonOutcomeSummary {
  std::optional<double> annual_cost_per_person_year;  // absent without observed time
  std::vector<double> discounted_cumulative_costs;    // one per discount rate
  double observed_person_years = 0;
  std::uint64_t partial_year_rows = 0;
  std::uint64_t rows = 0;
  bool is_scd = false;
};

struct GroupOutcomeSummary {
  std::vector<double> cumulative_means;  // one per discount rate
  std::uint64_t n_persons = 0;
  double mean_annual_cost_per_person_year = 0;
  double observed_person_years = 0;
  double partial_year_share = 0;
};

// The summary of the next group at or after `cursor` that has rows, advancing
// the cursor past it; nothing when the groups are exhausted.
std::optional<PersonOutcomeSummary> next_person_outcome_summary(
    std::span<const PersonYearPanelRow> rows, const PanelIdGroups& groups, std::size_t& cursor,
    std::span<const double> discount_rates);

// Over the members with the given is_scd, summed in list order. An empty group
// gives zeros throughout.
GroupOutcomeSummary summarize_group_outcomes(std::span<const PersonOutcomeSummary> summaries,
                                             bool is_scd, std::size_t rate_count);

// The annual row, then one cumulative row per discount rate; no rows when no
// matched row lies within the cumulative entry window.
std::vector<PrimaryOutcomeRow> build_primary_outcomes(
    std::span<const PersonYearPanelRow> panel_rows, const ModelSettings& models);

}  // namespace corvane

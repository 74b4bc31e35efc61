#include "analytics/modeling/robustness_analyses.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "analytics/matching/matching_reach.h"
#include "analytics/modeling/cost_cap.h"
#include "analytics/modeling/group_cost_means.h"
#include "analytics/modeling/matching_rerun_counts.h"

namespace corvane {
namespace {

// Years of component data before the look-back proxy admits an index year.
constexpr std::int64_t kLookBackYears = 5;

RobustnessRow row(std::string analysis, std::string metric, double value) {
  return {std::move(analysis), std::move(metric), value};
}

// The costs capped at the 99th percentile: a NaN cost counts as the cap.
double winsorized_gap(std::span<const PersonYearPanelRow> rows, double cap) {
  GroupCostMeans means;
  for (const PersonYearPanelRow& r : rows) {
    const double cost = r.total_cost();
    means.add(r.is_scd(), std::isnan(cost) || cap < cost ? cap : cost, r.year_fraction);
  }
  return means.gap();
}

// Rows above the 99th percentile (and NaN costs) left out.
double trimmed_gap(std::span<const PersonYearPanelRow> rows, double cap) {
  GroupCostMeans means;
  for (const PersonYearPanelRow& r : rows) {
    if (r.total_cost() <= cap) means.add(r.is_scd(), r.total_cost(), r.year_fraction);
  }
  return means.gap();
}

// Only persons whose index year leaves the full look-back in the component data.
double look_back_gap(std::span<const PersonYearPanelRow> rows, std::int64_t cutoff) {
  GroupCostMeans means;
  for (const PersonYearPanelRow& r : rows) {
    if (r.index_year() >= cutoff) means.add(r.is_scd(), r.total_cost(), r.year_fraction);
  }
  return means.gap();
}

void append_cost_scenarios(const ModelingStageInputs& inputs, std::vector<RobustnessRow>& rows) {
  const std::span<const PersonYearPanelRow> matched = inputs.matched_panel_rows;
  if (matched.empty()) return;
  const double cap = cost_cap(matched);
  rows.push_back(row("winsorized_99", "annual_mean_gap", winsorized_gap(matched, cap)));
  rows.push_back(row("trim_top_1pct", "annual_mean_gap", trimmed_gap(matched, cap)));

  if (inputs.components.empty()) return;
  // In 64 bits: the largest year a component input can name does not overflow.
  const std::int64_t cutoff =
      std::int64_t{inputs.components.entry_years().front()} + kLookBackYears;
  rows.push_back(row("full_lookback_proxy", "annual_mean_gap", look_back_gap(matched, cutoff)));
  rows.push_back(row("full_lookback_proxy", "entry_year_cutoff", static_cast<double>(cutoff)));
}

void append_matching_reruns(const ModelingStageInputs& inputs, std::vector<RobustnessRow>& rows) {
  // Each re-run changes one of the run's matching settings; nothing else differs.
  std::array<MatchingSettings, 3> reruns = {inputs.matching, inputs.matching, inputs.matching};
  reruns[0].match_ratios = {1};
  reruns[1].match_ratios = {2};
  reruns[2].match_caliper_days = 15;
  constexpr std::array<const char*, 3> kAnalyses = {"matching_ratio_1", "matching_ratio_2",
                                                    "matching_caliper_15"};

  // The runs keep only their pairs, so they need only the persons within reach
  // of a case, one list for the three.
  std::int32_t widest_caliper = 0;
  for (const MatchingSettings& rerun : reruns) {
    widest_caliper = std::max(widest_caliper, rerun.match_caliper_days);
  }
  const std::int32_t max_dx_age = inputs.window.primary_max_age_dx;
  const std::vector<PersonRecord> reach =
      persons_in_matching_reach(inputs.persons, inputs.window, max_dx_age, widest_caliper);
  const std::vector<MatchingRunCounts> counts = matching_run_counts(
      reach, inputs.window, reruns, inputs.models.bootstrap_seed, max_dx_age, widest_caliper);
  for (std::size_t i = 0; i < reruns.size(); ++i) {
    rows.push_back(row(kAnalyses[i], "pairs", static_cast<double>(counts[i].pairs)));
    rows.push_back(
        row(kAnalyses[i], "matched_cases", static_cast<double>(counts[i].matched_cases)));
  }
}

}  // namespace

std::vector<RobustnessRow> build_robustness_rows(const ModelingStageInputs& inputs) {
  std::vector<RobustnessRow> rows;
  rows.reserve(10);
  append_cost_scenarios(inputs, rows);
  append_matching_reruns(inputs, rows);
  return rows;
}

}  // namespace corvane

/*
 * Builds the primary outcome table of matched persons. Each selected person's rows are summarized
 * once, and the summaries are pooled separately for the SCD and non-SCD groups. The result is one
 * annual row plus one cumulative row per discount rate. next_person_outcome_summary walks the
 * groups through a cursor held by the caller and skips empty groups. Floating sums start from -0.0
 * and run in panel order, so the results are the same on every run.
 */
#include "analytics/modeling/primary_outcomes.h"

#include <cmath>
#include <string>

namespace corvane {
namespace {

PersonOutcomeSummary summarize_member(std::span<const PersonYearPanelRow> rows,
                                      const std::vector<std::size_t>& member,
                                      std::span<const double> discount_rates) {
  PersonOutcomeSummary out;
  // member must be non-empty; the person's group is taken from its first row.
  out.is_scd = rows[member.front()].is_scd();
  out.rows = member.size();
  double observed = -0.0;
  double weighted_cost = -0.0;
  for (const std::size_t position : member) {
    const PersonYearPanelRow& row = rows[position];
    observed += row.year_fraction;
    // Annual cost is weighted by year fraction. For example, cost 1000 at fraction 1 and 400 at
    // 0.5 give 1200 / 1.5 = 800.
    weighted_cost += row.total_cost() * row.year_fraction;
    // Counts rows, not persons, for the partial-year share.
    if (row.year_fraction < 1) ++out.partial_year_rows;
  }
  out.observed_person_years = observed;
  // With no observed time the annual cost stays unset, and the person drops out of the annual mean
  // only.
  if (observed > 0) out.annual_cost_per_person_year = weighted_cost / observed;
  out.discounted_cumulative_costs.reserve(discount_rates.size());
  for (const double rate : discount_rates) {
    double discounted = -0.0;
    for (const std::size_t position : member) {
      const PersonYearPanelRow& row = rows[position];
      // Each row is discounted by its follow-up year, so year 0 is undiscounted; at rate 0.03, a
      // full-year cost of 1000 in year 2 counts about 942.6.
      discounted += row.total_cost() * row.year_fraction /
                    std::pow(1.0 + rate, static_cast<double>(row.followup_year()));
    }
    out.discounted_cumulative_costs.push_back(discounted);
  }
  return out;
}

PrimaryOutcomeRow outcome_row(std::string endpoint, std::optional<double> rate, double scd_value,
                              double non_scd_value, const GroupOutcomeSummary& scd,
                              const GroupOutcomeSummary& non_scd) {
  PrimaryOutcomeRow row;
  row.endpoint = std::move(endpoint);
  row.discount_rate = rate;
  row.scd_value = scd_value;
  row.non_scd_value = non_scd_value;
  row.diff = scd_value - non_scd_value;
  row.ratio = non_scd_value == 0 ? 0.0 : scd_value / non_scd_value;
  row.scd_n_persons = scd.n_persons;
  row.non_scd_n_persons = non_scd.n_persons;
  row.scd_observed_person_years = scd.observed_person_years;
  row.non_scd_observed_person_years = non_scd.observed_person_years;
  row.scd_partial_year_share = scd.partial_year_share;
  row.non_scd_partial_year_share = non_scd.partial_year_share;
  return row;
}

}  // namespace

std::optional<PersonOutcomeSummary> next_person_outcome_summary(
    std::span<const PersonYearPanelRow> rows, const PanelIdGroups& groups, std::size_t& cursor,
    std::span<const double> discount_rates) {
  while (cursor < groups.groups.size()) {
    // The cursor advances past each group read, so the next call continues where this one stopped.
    const std::vector<std::size_t>& member = groups.groups[cursor++];
    if (!member.empty()) return summarize_member(rows, member, discount_rates);
  }
  return std::nullopt;
}

GroupOutcomeSummary summarize_group_outcomes(std::span<const PersonOutcomeSummary> summaries,
                                             bool is_scd, std::size_t rate_count) {
  GroupOutcomeSummary out;
  // The means are preset to 0, so a group with no persons still has one entry per rate.
  out.cumulative_means.assign(rate_count, 0.0);
  std::vector<double> cumulative_sums(rate_count, -0.0);
  double annual_sum = -0.0;
  std::uint64_t annual_count = 0;
  double observed = -0.0;
  std::uint64_t partial_rows = 0;
  std::uint64_t rows = 0;
  for (const PersonOutcomeSummary& member : summaries) {
    if (member.is_scd != is_scd) continue;
    ++out.n_persons;
    if (member.annual_cost_per_person_year) {
      annual_sum += *member.annual_cost_per_person_year;
      ++annual_count;
    }
    observed += member.observed_person_years;
    partial_rows += member.partial_year_rows;
    rows += member.rows;
    // Bounded by both sizes, so a summary holding fewer rates adds only the ones it has.
    for (std::size_t k = 0; k < rate_count && k < member.discounted_cumulative_costs.size(); ++k) {
      cumulative_sums[k] += member.discounted_cumulative_costs[k];
    }
  }
  // An empty group returns its preset values without dividing by zero.
  if (out.n_persons == 0) return out;
  if (annual_count > 0) {
    // The annual mean divides only over persons with an annual value, while the cumulative means
    // below divide by every person in the group.
    out.mean_annual_cost_per_person_year = annual_sum / static_cast<double>(annual_count);
  }
  out.observed_person_years = observed;
  if (rows > 0) {
    out.partial_year_share = static_cast<double>(partial_rows) / static_cast<double>(rows);
  }
  for (std::size_t k = 0; k < rate_count; ++k) {
    out.cumulative_means[k] = cumulative_sums[k] / static_cast<double>(out.n_persons);
  }
  return out;
}

std::vector<PrimaryOutcomeRow> build_primary_outcomes(
    std::span<const PersonYearPanelRow> panel_rows, const ModelSettings& models) {
  std::vector<std::size_t> selected;
  for (std::size_t i = 0; i < panel_rows.size(); ++i) {
    const PersonYearPanelRow& row = panel_rows[i];
    // Only matched-cohort rows whose index year is at most cumulative_entry_end_year count, for
    // the annual row and the cumulative rows alike.
    if (row.panel_person->cohort_type == CohortType::Matched &&
        row.index_year() <= models.cumulative_entry_end_year) {
      selected.push_back(i);
    }
  }
  // No selected rows give an empty table rather than rows of zeros.
  if (selected.empty()) return {};

  const PanelIdGroups groups = group_by_panel_id(panel_rows, selected);
  const std::span<const double> rates = models.discount_rates;
  std::vector<PersonOutcomeSummary> summaries;
  summaries.reserve(groups.groups.size());
  std::size_t cursor = 0;
  while (auto summary = next_person_outcome_summary(panel_rows, groups, cursor, rates)) {
    summaries.push_back(std::move(*summary));
  }
  const GroupOutcomeSummary scd = summarize_group_outcomes(summaries, true, rates.size());
  const GroupOutcomeSummary non_scd = summarize_group_outcomes(summaries, false, rates.size());

  std::vector<PrimaryOutcomeRow> out;
  out.reserve(1 + rates.size());
  // The annual row comes first, without a rate, followed by one cumulative row per rate in the
  // settings' order.
  out.push_back(outcome_row("annual_mean_cost_per_person_year", std::nullopt,
                            scd.mean_annual_cost_per_person_year,
                            non_scd.mean_annual_cost_per_person_year, scd, non_scd));
  for (std::size_t k = 0; k < rates.size(); ++k) {
    out.push_back(outcome_row("cumulative_10y_mean_cost", rates[k], scd.cumulative_means[k],
                              non_scd.cumulative_means[k], scd, non_scd));
  }
  return out;
}

}  // namespace corvane

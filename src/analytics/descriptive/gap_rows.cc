/*
 * Pairs each "scd" row with the row of the other group for the same key and emits their difference
 * and guarded ratio: per cohort type and year for the three annual metrics, and per cohort type,
 * year and component for component totals. Rows are first split into two ordered maps keyed by
 * string_views into the input rows, so the input must outlive the call, which it does. Output
 * order follows the scd map's ascending keys.
 */
#include "analytics/descriptive/gap_rows.h"

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "analytics/descriptive/guarded_division.h"

namespace corvane {

namespace {

// Any group text other than exactly "scd" lands on the non-scd side.
constexpr std::string_view kScd = "scd";

struct GapMetric {
  std::string_view name;
  double AnnualCostRow::*field;
};

// Each matched key yields these three rows, in this order.
constexpr std::array<GapMetric, 3> kGapMetrics = {{
    {"total_cost", &AnnualCostRow::total_cost},
    {"mean_cost_per_person_year", &AnnualCostRow::mean_cost},
    {"mean_cost_per_person", &AnnualCostRow::mean_cost_per_person},
}};

}  // namespace

std::vector<GapRow> build_gap_by_scd(const std::vector<AnnualCostRow>& annual_by_scd) {
  using Key = std::pair<std::string_view, std::int32_t>;
  std::map<Key, const AnnualCostRow*> scd_side;
  std::map<Key, const AnnualCostRow*> non_scd_side;
  for (const AnnualCostRow& annual : annual_by_scd) {
    auto& side = annual.group == kScd ? scd_side : non_scd_side;
    // With duplicate keys on one side, the later row replaces the earlier.
    side[Key{annual.cohort_type, annual.year}] = &annual;
  }

  std::vector<GapRow> out;
  for (const auto& [key, scd] : scd_side) {
    const auto non_scd = non_scd_side.find(key);
    // Keys present on only one side yield no gap rows at all.
    if (non_scd == non_scd_side.end()) continue;
    for (const GapMetric& metric : kGapMetrics) {
      GapRow& row = out.emplace_back();
      row.cohort_type = std::string(key.first);
      row.year = key.second;
      row.metric = std::string(metric.name);
      row.scd_value = scd->*metric.field;
      row.non_scd_value = non_scd->second->*metric.field;
      row.diff = row.scd_value - row.non_scd_value;
      // A zero non-scd value gives ratio 0; e.g. scd 5, non-scd 0 gives diff 5 and ratio 0.
      row.ratio = ratio_unless_zero(row.scd_value, row.non_scd_value);
    }
  }
  return out;
}

std::vector<ComponentGapRow> build_component_gap_by_scd(
    const std::vector<ComponentCostRow>& component_by_scd) {
  using Key = std::tuple<std::string_view, std::int32_t, std::string_view>;
  std::map<Key, double> scd_side;
  std::map<Key, double> non_scd_side;
  for (const ComponentCostRow& component : component_by_scd) {
    auto& side = component.group == kScd ? scd_side : non_scd_side;
    side[Key{component.cohort_type, component.year, component.component}] = component.total_cost;
  }

  std::vector<ComponentGapRow> out;
  // Exactly one row per scd key follows, so this reserve is exact.
  out.reserve(scd_side.size());
  for (const auto& [key, scd_total] : scd_side) {
    const auto non_scd = non_scd_side.find(key);
    ComponentGapRow& row = out.emplace_back();
    row.cohort_type = std::string(std::get<0>(key));
    row.year = std::get<1>(key);
    row.component = std::string(std::get<2>(key));
    row.scd_total = scd_total;
    // A missing non-scd side counts as 0, e.g. scd 120 alone gives diff 120 and ratio 0.
    row.non_scd_total = non_scd == non_scd_side.end() ? 0 : non_scd->second;
    row.diff = row.scd_total - row.non_scd_total;
    row.ratio = ratio_unless_zero(row.scd_total, row.non_scd_total);
  }
  return out;
}

}  // namespace corvane

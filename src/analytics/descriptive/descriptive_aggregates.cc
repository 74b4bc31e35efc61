#include "analytics/descriptive/descriptive_aggregates.h"

#include <cstdint>

#include <fmt/format.h>

#include "analytics/descriptive/age_band_costs.h"
#include "analytics/descriptive/annual_costs.h"
#include "analytics/descriptive/component_costs.h"
#include "analytics/descriptive/gap_rows.h"
#include "analytics/descriptive/panel_id_numbers.h"

namespace corvane {

namespace {

// "1234567" -> "1,234,567".
std::string with_thousands_separators(std::uint64_t count) {
  const std::string digits = fmt::format("{}", count);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

}  // namespace

DescriptiveAggregates build_descriptive_aggregates(
    const std::vector<PersonYearPanelRow>& panel_rows) {
  DescriptiveAggregates out;
  {
    // Shared by the three cost-cell lists, released once they are built.
    const PanelIdNumbers panel_ids(panel_rows);
    out.annual_by_scd = build_annual_by_scd(panel_rows, panel_ids);
    out.followup_annual_by_scd = build_followup_annual_by_scd(panel_rows, panel_ids);
    out.component_by_scd = build_component_by_scd(panel_rows, out.annual_by_scd);
    out.ageband_by_scd = build_ageband_by_scd(panel_rows);
    out.annual_sex_by_scd = build_annual_sex_by_scd(panel_rows, panel_ids);
  }
  out.gap_by_scd = build_gap_by_scd(out.annual_by_scd);
  out.component_gap_by_scd = build_component_gap_by_scd(out.component_by_scd);
  return out;
}

std::string descriptive_aggregates_log_line(const DescriptiveAggregates& aggregates) {
  return fmt::format(
      "built descriptive aggregates: annual={} component={} ageband={} annual_sex={} gaps={} "
      "component_gaps={}",
      with_thousands_separators(aggregates.annual_by_scd.size()),
      with_thousands_separators(aggregates.component_by_scd.size()),
      with_thousands_separators(aggregates.ageband_by_scd.size()),
      with_thousands_separators(aggregates.annual_sex_by_scd.size()),
      with_thousands_separators(aggregates.gap_by_scd.size()),
      with_thousands_separators(aggregates.component_gap_by_scd.size()));
}

}  // namespace corvane

#include "analytics/descriptive/descriptive_aggregates.h"

#include <cstdint>

#include <fmt/format.h>

#include "common/number_text.h"

#include "analytics/descriptive/age_band_costs.h"
#include "analytics/descriptive/annual_costs.h"
#include "analytics/descriptive/component_costs.h"
#include "analytics/descriptive/cost_cells.h"
#include "analytics/descriptive/gap_rows.h"
#include "analytics/descriptive/panel_id_numbers.h"
#include "common/logging.h"

namespace corvane {

DescriptiveAggregates build_descriptive_aggregates(
    const std::vector<PersonYearPanelRow>& panel_rows) {
  DescriptiveAggregates out;
  {
    // Shared by the three cost-cell lists, released once they are built.
    const PanelIdNumbers panel_ids(panel_rows);
    CostCellBuffers buffers;
    buffers.size_for(panel_rows.size());
    // Each list reads the panel in row order and writes only itself (the
    // component list also reads the annual one), so every list comes out the
    // same at any thread count. The three cost-cell lists hold every row's cost
    // until their cells are finished, so they are built one after another in
    // the same buffers, each on all threads. The two lists of plain sums are
    // small and are built beside them.
#pragma omp parallel
#pragma omp single
    {
#pragma omp task default(none) shared(out, panel_rows)
      out.ageband_by_scd = build_ageband_by_scd(panel_rows);
      out.annual_by_scd = build_annual_by_scd(panel_rows, panel_ids, buffers);
#pragma omp task default(none) shared(out, panel_rows)
      out.component_by_scd = build_component_by_scd(panel_rows, out.annual_by_scd);
      out.followup_annual_by_scd = build_followup_annual_by_scd(panel_rows, panel_ids, buffers);
      out.annual_sex_by_scd = build_annual_sex_by_scd(panel_rows, panel_ids, buffers);
    }
  }
  out.gap_by_scd = build_gap_by_scd(out.annual_by_scd);
  out.component_gap_by_scd = build_component_gap_by_scd(out.component_by_scd);
  log_info(descriptive_aggregates_log_line(out));
  return out;
}

std::string descriptive_aggregates_log_line(const DescriptiveAggregates& aggregates) {
  return fmt::format(
      "built descriptive aggregates: annual={} component={} ageband={} annual_sex={} gaps={} "
      "component_gaps={}",
      format_count_with_thousands_separators(aggregates.annual_by_scd.size()),
      format_count_with_thousands_separators(aggregates.component_by_scd.size()),
      format_count_with_thousands_separators(aggregates.ageband_by_scd.size()),
      format_count_with_thousands_separators(aggregates.annual_sex_by_scd.size()),
      format_count_with_thousands_separators(aggregates.gap_by_scd.size()),
      format_count_with_thousands_separators(aggregates.component_gap_by_scd.size()));
}

}  // namespace corvane

#pragma once
// The three cost-cell lists: cost by calendar year, by follow-up year and by
// calendar year and sex, each per cohort type and group, in key order.

#include <vector>

#include "analytics/descriptive/annual_cost_row.h"
#include "analytics/descriptive/annual_sex_cost_row.h"
#include "analytics/descriptive/panel_id_numbers.h"
#include "analytics/panels/person_year_panel.h"

namespace corvane {

struct CostCellBuffers;

// Each list has a form that collects its cells in `buffers`, which the next
// list may reuse, and one that uses buffers of its own.

// Cells (cohort type, calendar year, group); shares of the cohort type's year.
std::vector<AnnualCostRow> build_annual_by_scd(const std::vector<PersonYearPanelRow>& rows,
                                               const PanelIdNumbers& panel_ids);
std::vector<AnnualCostRow> build_annual_by_scd(const std::vector<PersonYearPanelRow>& rows,
                                               const PanelIdNumbers& panel_ids,
                                               CostCellBuffers& buffers);

// Cells (cohort type, follow-up year, group); shares of the cohort type's
// follow-up year. The rows' `year` holds the follow-up year.
std::vector<AnnualCostRow> build_followup_annual_by_scd(const std::vector<PersonYearPanelRow>& rows,
                                                        const PanelIdNumbers& panel_ids);
std::vector<AnnualCostRow> build_followup_annual_by_scd(const std::vector<PersonYearPanelRow>& rows,
                                                        const PanelIdNumbers& panel_ids,
                                                        CostCellBuffers& buffers);

// Cells (cohort type, calendar year, group, sex); shares of the group's year.
std::vector<AnnualSexCostRow> build_annual_sex_by_scd(const std::vector<PersonYearPanelRow>& rows,
                                                      const PanelIdNumbers& panel_ids);
std::vector<AnnualSexCostRow> build_annual_sex_by_scd(const std::vector<PersonYearPanelRow>& rows,
                                                      const PanelIdNumbers& panel_ids,
                                                      CostCellBuffers& buffers);

}  // namespace corvane

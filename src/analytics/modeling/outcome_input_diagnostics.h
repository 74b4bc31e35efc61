#pragma once
// The model-input diagnostics of one outcome: its values exactly as read from
// the rows, before any clamping or check of the model fits.

#include <optional>
#include <span>
#include <string>

#include "analytics/modeling/model_input_diagnostics_row.h"
#include "analytics/modeling/outcome_accessor.h"
#include "analytics/panels/person_year_panel.h"

namespace corvane {

// Sums run in row order with one accumulator from -0.0, so the written mean and
// standard deviation (population, divisor n_finite) have fixed digits. Never fails.
ModelInputDiagnosticsRow outcome_input_diagnostics(std::span<const PersonYearPanelRow> rows,
                                                   OutcomeAccessor accessor, std::string endpoint,
                                                   std::optional<std::string> component,
                                                   std::optional<double> discount_rate);

}  // namespace corvane

#pragma once
// The rows of the two download bundles, reshaped from the in-memory result lists
// of stages 7 and 9: every number of a source row becomes a bundle row of its
// own, labelled with its source table, its column name and the row's dimensions.

#include <vector>

#include "analytics/descriptive/descriptive_aggregates.h"
#include "analytics/modeling/modeling_outputs.h"
#include "reporting/standardized_row.h"

namespace corvane {

// Domain "descriptive": annual, follow-up, annual-by-sex, component, age-band,
// gap and component-gap rows, in that order.
std::vector<StandardizedRow> descriptive_bundle_rows(const DescriptiveAggregates& aggregates);

// Domain "protocol": primary outcomes, annual, cumulative and component models,
// diagnostics, robustness and expanded-age rows, in that order.
std::vector<StandardizedRow> protocol_bundle_rows(const ModelingOutputs& models);

}  // namespace corvane

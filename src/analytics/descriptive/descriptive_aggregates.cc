#include "analytics/descriptive/descriptive_aggregates.h"

namespace corvane {

DescriptiveAggregates build_descriptive_aggregates(
    const std::vector<PersonYearPanelRow>& /*panel_rows*/) {
  return DescriptiveAggregates{};
}

}  // namespace corvane

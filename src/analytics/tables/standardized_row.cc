/*
 * Appends one result row to a bundle. The domain, table and metric texts are copied into owned
 * strings, the value is stored as given, and each dimension field is taken from the dimensions
 * record passed in.
 */
#include "analytics/tables/standardized_row.h"

namespace corvane {

void push_standardized_row(std::vector<StandardizedRow>& bundle, std::string_view domain,
                           std::string_view table, std::string_view metric, double value,
                           const StandardizedDimensions& dimensions) {
  // Each call adds exactly one row at the end, so rows keep the order of the calls.
  bundle.push_back(StandardizedRow{
      .domain = std::string(domain),
      .table = std::string(table),
      .metric = std::string(metric),
      .value = value,
      .cohort_type = dimensions.cohort_type,
      .group = dimensions.group,
      .year = dimensions.year,
      .followup_year = dimensions.followup_year,
      .component = dimensions.component,
      .age_band = dimensions.age_band,
      .sex = dimensions.sex,
      .endpoint = dimensions.endpoint,
      .model = dimensions.model,
      .discount_rate = dimensions.discount_rate,
      .analysis = dimensions.analysis,
  });
}

}  // namespace corvane

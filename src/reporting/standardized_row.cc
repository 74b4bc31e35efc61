/*
 * Appends one bundle row, copying domain, table and metric into owned strings and the dimensions
 * by value, so the bundle does not depend on its sources.
 */
#include "reporting/standardized_row.h"

namespace corvane {

void push_standardized_row(std::vector<StandardizedRow>& bundle, std::string_view domain,
                           std::string_view table, std::string_view metric, double value,
                           const StandardizedDimensions& dimensions) {
  bundle.push_back(StandardizedRow{
      .domain = std::string(domain),
      .table = std::string(table),
      .metric = std::string(metric),
      .value = value,
      .dimensions = dimensions,
  });
}

}  // namespace corvane

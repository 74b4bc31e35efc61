#pragma once
// How each of the four cost components is priced, for the table
// protocol_cost_placeholder_metadata.

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "config/tariff_profile.h"
#include "tables/column.h"

namespace corvane {

struct CostPlaceholderMetadataRow {
  std::string component;
  std::string monetary_status;  // e.g. "placeholder_or_observed_if_available"
  std::string formula;          // e.g. "22000*episodes + 1500*contacts"

  static constexpr auto columns =
      std::make_tuple(column("component", &CostPlaceholderMetadataRow::component),
                      column("monetary_status", &CostPlaceholderMetadataRow::monetary_status),
                      column("formula", &CostPlaceholderMetadataRow::formula));
};

// Four rows in component order: "lpr", "lmdb", "primary_care", "hospital_drugs".
// The formulas show the configured weights as plain numbers (22000, not 22000.0).
std::vector<CostPlaceholderMetadataRow> build_cost_placeholder_metadata_rows(
    const TariffWeights& weights);

}  // namespace corvane

/*
 * Turns the tariff settings into metadata rows. A fixed local table pairs each of the six
 * configured weights with its component, proxy metric and unit text, and every row repeats the
 * profile name and description.
 */
#include "analytics/auxiliary/tariff_metadata.h"

namespace corvane {

std::vector<TariffMetadataRow> build_tariff_metadata_rows(const TariffSettings& tariffs) {
  struct Weight {
    const char* component;
    const char* proxy_metric;
    const char* unit;
    double value;
  };
  const Weight weights[] = {
      {"lpr", "episode", "DKK per LPR episode", tariffs.weights.lpr_episode_weight},
      {"lpr", "contact", "DKK per LPR contact", tariffs.weights.lpr_contact_weight},
      {"lmdb", "dispense", "DKK per LMDB dispense", tariffs.weights.lmdb_dispense_weight},
      {"lmdb", "package", "DKK per LMDB package", tariffs.weights.lmdb_package_weight},
      {"primary_care", "contact", "DKK per primary care contact",
       tariffs.weights.primary_contact_weight},
      {"primary_care", "service", "DKK per primary care service",
       tariffs.weights.primary_service_weight},
  };
  std::vector<TariffMetadataRow> rows;
  // The table's size is known at compile time, so one reservation covers every row.
  rows.reserve(std::size(weights));
  for (const Weight& weight : weights) {
    // Output order is the table's order, so reordering its entries reorders the written rows.
    rows.push_back({tariffs.profile, tariffs.description, weight.component, weight.proxy_metric,
                    weight.unit, weight.value});
  }
  return rows;
}

}  // namespace corvane

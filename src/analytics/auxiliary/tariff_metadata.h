#pragma once
// The tariff profile in force and its six unit-cost weights, one row per weight,
// for the table protocol_tariff_metadata.

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "config/tariff_settings.h"
#include "tables/column.h"

namespace corvane {

struct TariffMetadataRow {
  std::string tariff_profile;  // stored name, e.g. "dkk_proxy_v1"
  std::string tariff_profile_description;
  std::string component;     // "lpr", "lmdb" or "primary_care"
  std::string proxy_metric;  // the counted unit the weight prices, e.g. "episode"
  std::string unit;          // e.g. "DKK per LPR episode"
  double tariff_value = 0;

  static constexpr auto columns = std::make_tuple(
      column("tariff_profile", &TariffMetadataRow::tariff_profile),
      column("tariff_profile_description", &TariffMetadataRow::tariff_profile_description),
      column("component", &TariffMetadataRow::component),
      column("proxy_metric", &TariffMetadataRow::proxy_metric),
      column("unit", &TariffMetadataRow::unit),
      column("tariff_value", &TariffMetadataRow::tariff_value));
};

// Six rows, in weight order: LPR episode and contact, LMDB dispense and package,
// primary-care contact and service, each with the configured weight.
std::vector<TariffMetadataRow> build_tariff_metadata_rows(const TariffSettings& tariffs);

}  // namespace corvane

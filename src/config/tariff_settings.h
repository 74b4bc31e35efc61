#pragma once
// The unit costs the run prices counted events with, and the profile they
// came from (its stored name and description are written to the tables).

#include <string>

#include "config/tariff_profile.h"

namespace corvane {

struct TariffSettings {
  std::string profile{tariff_profile_stored_name(TariffProfile::DkkProxyV1)};
  std::string description{tariff_profile_description(TariffProfile::DkkProxyV1)};
  TariffWeights weights = tariff_profile_default_weights(TariffProfile::DkkProxyV1);

  // The profile's name, description and default weights.
  static TariffSettings for_profile(TariffProfile profile);

  bool operator==(const TariffSettings&) const = default;
};

}  // namespace corvane

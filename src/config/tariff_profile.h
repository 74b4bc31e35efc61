#pragma once
// The tariff profiles: unit costs for counted health-care events.

#include <array>
#include <optional>
#include <string_view>

namespace corvane {

enum class TariffProfile { DkkProxyV1, Unit };

// Both profiles, in the order the command line lists them.
inline constexpr std::array<TariffProfile, 2> kTariffProfiles = {TariffProfile::DkkProxyV1,
                                                                 TariffProfile::Unit};

// The six unit-cost weights, in their fixed order.
struct TariffWeights {
  double lpr_episode_weight = 0;
  double lpr_contact_weight = 0;
  double lmdb_dispense_weight = 0;
  double lmdb_package_weight = 0;
  double primary_contact_weight = 0;
  double primary_service_weight = 0;

  bool operator==(const TariffWeights&) const = default;
};

// "dkk-proxy-v1" or "unit": the value of --tariff-profile.
std::string_view tariff_profile_option_value(TariffProfile profile);
// "dkk_proxy_v1" or "unit": the name the configuration and the tables keep.
std::string_view tariff_profile_stored_name(TariffProfile profile);
std::string_view tariff_profile_description(TariffProfile profile);
TariffWeights tariff_profile_default_weights(TariffProfile profile);

// The profile whose option value is exactly `text` (letter case matters).
std::optional<TariffProfile> tariff_profile_from_option_value(std::string_view text);

}  // namespace corvane

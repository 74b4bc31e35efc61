/*
 * Builds tariff settings from a profile's stored name, description and default weights, the same
 * three sources the member defaults use for DkkProxyV1.
 */
#include "config/tariff_settings.h"

namespace corvane {

TariffSettings TariffSettings::for_profile(TariffProfile profile) {
  return TariffSettings{std::string(tariff_profile_stored_name(profile)),
                        std::string(tariff_profile_description(profile)),
                        tariff_profile_default_weights(profile)};
}

}  // namespace corvane

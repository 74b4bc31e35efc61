/*
 * Maps each tariff profile to its command-line value, stored name, description and default
 * weights, each a two-way choice with Unit as the other branch. Parsing walks kTariffProfiles and
 * compares the text with each option value.
 */
#include "config/tariff_profile.h"

namespace corvane {

std::string_view tariff_profile_option_value(TariffProfile profile) {
  return profile == TariffProfile::DkkProxyV1 ? "dkk-proxy-v1" : "unit";
}

std::string_view tariff_profile_stored_name(TariffProfile profile) {
  return profile == TariffProfile::DkkProxyV1 ? "dkk_proxy_v1" : "unit";
}

std::string_view tariff_profile_description(TariffProfile profile) {
  return profile == TariffProfile::DkkProxyV1
             ? "Proxy DKK tariffs for placeholder costing (not official reimbursement rates)"
             : "Legacy unit-event weights for testing/debug";
}

TariffWeights tariff_profile_default_weights(TariffProfile profile) {
  // Weights in TariffWeights' field order: LPR episode, LPR contact, LMDB dispense, LMDB package,
  // primary contact, primary service. Unit counts episodes, dispenses and primary contacts once
  // each.
  if (profile == TariffProfile::DkkProxyV1) return {22000, 1500, 450, 80, 400, 125};
  return {1, 0, 1, 0, 1, 0};
}

std::optional<TariffProfile> tariff_profile_from_option_value(std::string_view text) {
  for (TariffProfile profile : kTariffProfiles) {
    if (text == tariff_profile_option_value(profile)) return profile;
  }
  return std::nullopt;
}

}  // namespace corvane

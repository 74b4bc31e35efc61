#include "data_sources/component_pricing.h"

#include <cmath>
#include <cstdint>
#include <string_view>

namespace corvane {
namespace {

// weight × count + (other × other_weight) with a single rounding at the end;
// the second product is rounded to double before it is added.
double tariff_price(double weight, double count, double other, double other_weight) {
  const double rounded_product = other * other_weight;
  return std::fma(weight, count, rounded_product);
}

}  // namespace

PersonYearComponents price_person_year(const PersonYearSums& sums, const TariffWeights& weights) {
  PersonYearComponents priced;
  priced.lpr_episodes = sums.lpr_episodes;
  priced.lpr_contacts = sums.lpr_contacts;
  priced.lmdb_dispenses = sums.lmdb_dispenses;
  priced.lmdb_packages = sums.lmdb_packages;
  priced.lmdb_volume = sums.lmdb_volume;
  priced.primary_care_contacts = sums.primary_care_contacts;
  priced.primary_care_services = sums.primary_care_services;
  priced.hospital_drug_dispenses = sums.hospital_drug_dispenses;
  // The observed administration price, as summed.
  priced.hospital_drug_cost = sums.hospital_drug_cost;
  // One observed cost row, even of cost 0, makes the observed sum the cost.
  priced.lpr_cost = sums.lpr_cost_observed
                        ? sums.lpr_observed_cost
                        : tariff_price(weights.lpr_episode_weight, sums.lpr_episodes,
                                       sums.lpr_contacts, weights.lpr_contact_weight);
  priced.lmdb_cost = sums.lmdb_cost_observed
                         ? sums.lmdb_observed_cost
                         : tariff_price(weights.lmdb_dispense_weight, sums.lmdb_dispenses,
                                        sums.lmdb_packages, weights.lmdb_package_weight);
  priced.primary_care_cost =
      tariff_price(weights.primary_contact_weight, sums.primary_care_contacts,
                   sums.primary_care_services, weights.primary_service_weight);
  return priced;
}

void apply_tariff_weights(ComponentMatrix& matrix, const TariffWeights& weights) {
  matrix.price_entries(
      [&](const PersonYearSums& sums) { return price_person_year(sums, weights); });
}

}  // namespace corvane

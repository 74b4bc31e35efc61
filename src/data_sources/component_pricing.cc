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

void price_person_year(PersonYearComponents& c, const RunConfig& config) {
  // One observed cost row, even of cost 0, makes the observed sum the cost.
  c.lpr_cost = c.lpr_cost_rows > 0
                   ? c.lpr_observed_cost
                   : tariff_price(config.tariff_weights.lpr_episode_weight, c.lpr_episodes,
                                  c.lpr_contacts, config.tariff_weights.lpr_contact_weight);
  c.lmdb_cost = c.lmdb_cost_rows > 0
                    ? c.lmdb_observed_cost
                    : tariff_price(config.tariff_weights.lmdb_dispense_weight, c.lmdb_dispenses,
                                   c.lmdb_packages, config.tariff_weights.lmdb_package_weight);
  c.primary_care_cost =
      tariff_price(config.tariff_weights.primary_contact_weight, c.primary_care_contacts,
                   c.primary_care_services, config.tariff_weights.primary_service_weight);
  // hospital_drug_cost stays the observed administration price.
  c.total_cost = ((c.lpr_cost + c.lmdb_cost) + c.primary_care_cost) + c.hospital_drug_cost;
  // Contacts, packages, volume and services are not events.
  c.total_events =
      ((c.lpr_episodes + c.lmdb_dispenses) + c.primary_care_contacts) + c.hospital_drug_dispenses;
}

void apply_tariff_weights(ComponentMatrix& matrix, const RunConfig& config) {
  matrix.for_each_mutable_in_parallel(
      [&](std::string_view, std::int32_t, PersonYearComponents& components) {
        price_person_year(components, config);
      });
}

}  // namespace corvane

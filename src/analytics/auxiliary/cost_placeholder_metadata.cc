/*
 * Builds the four rows of protocol_cost_placeholder_metadata from the tariff weights, one per cost
 * component, each with its pricing status and the formula that prices it.
 */
#include "analytics/auxiliary/cost_placeholder_metadata.h"

#include <fmt/format.h>

#include "common/number_text.h"

namespace corvane {

std::vector<CostPlaceholderMetadataRow> build_cost_placeholder_metadata_rows(
    const TariffWeights& weights) {
  // Each weight prints through plain_number_text, so weights 300 and 40 for dispenses and packages
  // give "300*dispenses + 40*packages".
  const auto formula = [](double first, const char* first_unit, double second,
                          const char* second_unit) {
    return fmt::format("{}*{} + {}*{}", plain_number_text(first), first_unit,
                       plain_number_text(second), second_unit);
  };
  std::vector<CostPlaceholderMetadataRow> rows;
  // The four push_backs below fill exactly this reservation.
  rows.reserve(4);
  rows.push_back(
      {"lpr", "placeholder_or_observed_if_available",
       formula(weights.lpr_episode_weight, "episodes", weights.lpr_contact_weight, "contacts")});
  rows.push_back({"lmdb", "placeholder_or_observed_if_available",
                  formula(weights.lmdb_dispense_weight, "dispenses", weights.lmdb_package_weight,
                          "packages")});
  rows.push_back({"primary_care", "placeholder",
                  formula(weights.primary_contact_weight, "contacts",
                          weights.primary_service_weight, "services")});
  // Hospital drugs use no tariff weight; their formula names adm_price alone.
  rows.push_back({"hospital_drugs", "observed_adm_price", "adm_price"});
  return rows;
}

}  // namespace corvane

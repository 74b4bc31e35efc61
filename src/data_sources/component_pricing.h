#pragma once
// Prices every person-year of the component matrix: observed costs where the
// inputs gave any for the person-year, otherwise the run's tariff weights.

#include "config/tariff_profile.h"
#include "data_sources/component_matrix.h"
#include "data_sources/person_year_components.h"

namespace corvane {

// The priced record of one person-year: its counts and the hospital drug cost
// as summed, `lpr_cost`, `lmdb_cost` and `primary_care_cost` from its counts
// and observed costs.
PersonYearComponents price_person_year(const PersonYearSums& sums, const TariffWeights& weights);

// Prices every entry in place; each entry is priced by itself, so the order
// does not matter. Never fails.
void apply_tariff_weights(ComponentMatrix& matrix, const TariffWeights& weights);

}  // namespace corvane

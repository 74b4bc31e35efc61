/*
 * Builds a HospitalDrugAtcRow from one row's cells; a row without an ATC code gives none, and
 * absent dispenses, cost or share become 0.
 */
#include "data_sources/hospital_drug_atc.h"

namespace corvane {

std::optional<HospitalDrugAtcRow> hospital_drug_atc_row(const HospitalDrugAtcCells& cells) {
  if (!cells.atc_code) return std::nullopt;
  return HospitalDrugAtcRow{std::string(*cells.atc_code),
                            static_cast<double>(cells.dispenses.value_or(0)),
                            cells.total_cost.value_or(0), cells.share_of_total.value_or(0)};
}

}  // namespace corvane

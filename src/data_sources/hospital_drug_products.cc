/*
 * Turns the cells of one row of the hospital drug products file into a table row; a row without a
 * product code is dropped, and absent numbers become 0.
 */
#include "data_sources/hospital_drug_products.h"

namespace corvane {

std::optional<HospitalDrugProductRow> hospital_drug_product_row(
    const HospitalDrugProductCells& cells) {
  if (!cells.product_code) return std::nullopt;
  HospitalDrugProductRow row;
  row.product_code = *cells.product_code;
  // An absent ATC or name leaves the field without a value, not holding an empty text.
  if (cells.atc) row.atc.emplace(*cells.atc);
  if (cells.name) row.name.emplace(*cells.name);
  row.dispenses = static_cast<double>(cells.dispenses.value_or(0));
  row.total_cost = cells.total_cost.value_or(0);
  row.share_of_total = cells.share_of_total.value_or(0);
  return row;
}

}  // namespace corvane

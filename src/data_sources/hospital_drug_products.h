#pragma once
// Rows of "hospital_drug_products.arrow", copied as they stand into the table
// descriptive_hospital_drug_products: no total, share or order is computed here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "tables/column.h"

namespace corvane {

// The cells of one input row as the file reader finds them, each column located by
// the first schema field of exactly that name. A text is present only for a
// non-null cell of a UTF-8 column with 32-bit offsets; `dispenses` only for a
// non-null cell of an unsigned 32-bit integer column; `total_cost` and
// `share_of_total` are what numeric_cell gives.
struct HospitalDrugProductCells {
  std::optional<std::string_view> product_code;  // column "product_code"
  std::optional<std::string_view> atc;           // column "atc"
  std::optional<std::string_view> name;          // column "name"
  std::optional<std::uint32_t> dispenses;        // column "dispenses"
  std::optional<double> total_cost;              // column "total_cost"
  std::optional<double> share_of_total;          // column "share_of_total"
};

struct HospitalDrugProductRow {
  std::string product_code;
  std::optional<std::string> atc;   // empty field when absent
  std::optional<std::string> name;  // empty field when absent
  double dispenses = 0;
  double total_cost = 0;
  double share_of_total = 0;

  static constexpr auto columns = std::make_tuple(
      column("product_code", &HospitalDrugProductRow::product_code),
      column("atc", &HospitalDrugProductRow::atc), column("name", &HospitalDrugProductRow::name),
      column("dispenses", &HospitalDrugProductRow::dispenses),
      column("total_cost", &HospitalDrugProductRow::total_cost),
      column("share_of_total", &HospitalDrugProductRow::share_of_total));
};

// The table row of one input row, or none when it has no product code (the row is
// then skipped). Numbers without a value become 0.
std::optional<HospitalDrugProductRow> hospital_drug_product_row(
    const HospitalDrugProductCells& cells);

}  // namespace corvane

#pragma once
// Rows of "hospital_drug_atc.arrow", copied as they stand into the table
// descriptive_hospital_drug_atc: no total, share or order is computed here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "tables/column.h"

namespace corvane {

// The cells of one input row as the file reader finds them, each column located by
// the first schema field of exactly that name. `atc_code` is present only for a
// non-null cell of a UTF-8 column with 32-bit offsets; `dispenses` only for a
// non-null cell of an unsigned 32-bit integer column; `total_cost` and
// `share_of_total` are what numeric_cell gives.
struct HospitalDrugAtcCells {
  std::optional<std::string_view> atc_code;  // column "atc_code"
  std::optional<std::uint32_t> dispenses;    // column "dispenses"
  std::optional<double> total_cost;          // column "total_cost"
  std::optional<double> share_of_total;      // column "share_of_total"
};

struct HospitalDrugAtcRow {
  std::string atc_code;
  double dispenses = 0;
  double total_cost = 0;
  double share_of_total = 0;

  static constexpr auto columns =
      std::make_tuple(column("atc_code", &HospitalDrugAtcRow::atc_code),
                      column("dispenses", &HospitalDrugAtcRow::dispenses),
                      column("total_cost", &HospitalDrugAtcRow::total_cost),
                      column("share_of_total", &HospitalDrugAtcRow::share_of_total));
};

// The table row of one input row, or none when it has no ATC code (the row is then
// skipped). Numbers without a value become 0.
std::optional<HospitalDrugAtcRow> hospital_drug_atc_row(const HospitalDrugAtcCells& cells);

}  // namespace corvane

#pragma once
// One row of the LMDB ATC level-1 tables: the dispensings of one ATC code in one
// group and year, with the code's share of the group's dispensings that year.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "tables/column.h"

namespace corvane {

// The group words of these two tables (the other tables write "scd"/"non_scd").
inline constexpr std::string_view kLmdbAtcScdGroup = "SCD";
inline constexpr std::string_view kLmdbAtcNonScdGroup = "Non-SCD";

struct LmdbAtcSummaryRow {
  std::int32_t year = 0;
  std::string group;  // "SCD" or "Non-SCD"
  std::string atc_code;
  double dispenses = 0;
  double packages = 0;
  double volume = 0;
  double dispense_share = 0;  // of the group's dispenses in the year; 0 when that is 0

  static constexpr auto columns = std::make_tuple(
      column("year", &LmdbAtcSummaryRow::year), column("group", &LmdbAtcSummaryRow::group),
      column("atc_code", &LmdbAtcSummaryRow::atc_code),
      column("dispenses", &LmdbAtcSummaryRow::dispenses),
      column("packages", &LmdbAtcSummaryRow::packages),
      column("volume", &LmdbAtcSummaryRow::volume),
      column("dispense_share", &LmdbAtcSummaryRow::dispense_share));
};

}  // namespace corvane

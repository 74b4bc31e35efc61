#pragma once
// One cell of the annual cost list split by sex: a cohort type, a calendar year,
// a group and a sex text, with its cost figures.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "tables/column.h"

namespace corvane {

struct AnnualSexCostRow {
  std::string cohort_type;
  std::int32_t year = 0;
  std::string group;  // "scd" or "non_scd"
  std::string sex;    // as the panel rows carry it
  std::uint64_t persons = 0;
  std::uint64_t person_years = 0;
  double total_cost = 0;
  double mean_cost = 0;
  double mean_cost_per_person = 0;
  double median_cost = 0;
  double share_of_total = 0;  // of the group's cost in that year, all sexes
  // Interval columns the table carries; no interval is computed for these cells.
  std::optional<double> mean_cost_ci_low;
  std::optional<double> mean_cost_ci_high;
  std::optional<double> mean_cost_per_person_ci_low;
  std::optional<double> mean_cost_per_person_ci_high;

  static constexpr auto columns = std::make_tuple(
      column("cohort_type", &AnnualSexCostRow::cohort_type),
      column("year", &AnnualSexCostRow::year), column("group", &AnnualSexCostRow::group),
      column("sex", &AnnualSexCostRow::sex), column("persons", &AnnualSexCostRow::persons),
      column("person_years", &AnnualSexCostRow::person_years),
      column("total_cost", &AnnualSexCostRow::total_cost),
      column("mean_cost", &AnnualSexCostRow::mean_cost),
      column("mean_cost_per_person", &AnnualSexCostRow::mean_cost_per_person),
      column("median_cost", &AnnualSexCostRow::median_cost),
      column("share_of_total", &AnnualSexCostRow::share_of_total),
      column("mean_cost_ci_low", &AnnualSexCostRow::mean_cost_ci_low),
      column("mean_cost_ci_high", &AnnualSexCostRow::mean_cost_ci_high),
      column("mean_cost_per_person_ci_low", &AnnualSexCostRow::mean_cost_per_person_ci_low),
      column("mean_cost_per_person_ci_high", &AnnualSexCostRow::mean_cost_per_person_ci_high));

  bool operator==(const AnnualSexCostRow&) const = default;
};

}  // namespace corvane

#pragma once
// One cell of the annual or the follow-up-year cost list: a cohort type, a year
// and a group, with its cost figures.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "tables/column.h"

namespace corvane {

struct AnnualCostRow {
  std::string cohort_type;
  std::int32_t year = 0;  // the follow-up year in the follow-up list
  std::string group;      // "scd" or "non_scd"
  std::uint64_t persons = 0;
  std::uint64_t person_years = 0;
  double total_cost = 0;
  double mean_cost = 0;
  double mean_cost_per_person = 0;
  double median_cost = 0;
  double share_of_total = 0;
  // Interval columns the tables carry; no interval is computed for these cells.
  std::optional<double> mean_cost_ci_low;
  std::optional<double> mean_cost_ci_high;
  std::optional<double> mean_cost_per_person_ci_low;
  std::optional<double> mean_cost_per_person_ci_high;

  static constexpr auto columns = std::make_tuple(
      column("cohort_type", &AnnualCostRow::cohort_type), column("year", &AnnualCostRow::year),
      column("group", &AnnualCostRow::group), column("persons", &AnnualCostRow::persons),
      column("person_years", &AnnualCostRow::person_years),
      column("total_cost", &AnnualCostRow::total_cost),
      column("mean_cost", &AnnualCostRow::mean_cost),
      column("mean_cost_per_person", &AnnualCostRow::mean_cost_per_person),
      column("median_cost", &AnnualCostRow::median_cost),
      column("share_of_total", &AnnualCostRow::share_of_total),
      column("mean_cost_ci_low", &AnnualCostRow::mean_cost_ci_low),
      column("mean_cost_ci_high", &AnnualCostRow::mean_cost_ci_high),
      column("mean_cost_per_person_ci_low", &AnnualCostRow::mean_cost_per_person_ci_low),
      column("mean_cost_per_person_ci_high", &AnnualCostRow::mean_cost_per_person_ci_high));

  bool operator==(const AnnualCostRow&) const = default;
};

}  // namespace corvane

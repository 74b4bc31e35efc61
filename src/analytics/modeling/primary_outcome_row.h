/*
 * Defines one row of the primary outcomes table and the column list that a table writer reads from
 * it.
 */
#pragma once
// One line of protocol_primary_outcomes: one endpoint, the two exposure groups'
// values side by side.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "tables/column.h"

namespace corvane {

struct PrimaryOutcomeRow {
  std::string endpoint;  // "annual_mean_cost_per_person_year" or "cumulative_10y_mean_cost"
  std::optional<double> discount_rate;  // absent on the annual row
  double scd_value = 0;
  double non_scd_value = 0;
  // Always scd_value minus non_scd_value, both for the annual row and for each rate's cumulative
  // row.
  double diff = 0;
  double ratio = 0;  // 0 when non_scd_value is 0
  std::uint64_t scd_n_persons = 0;
  std::uint64_t non_scd_n_persons = 0;
  double scd_observed_person_years = 0;
  double non_scd_observed_person_years = 0;
  // The share of a group's panel rows with a year fraction under 1, counted over rows, not
  // persons.
  double scd_partial_year_share = 0;
  double non_scd_partial_year_share = 0;

  // The tuple order is the column order of the written table; each entry pairs a column name with
  // the field it reads.
  static constexpr auto columns = std::make_tuple(
      column("endpoint", &PrimaryOutcomeRow::endpoint),
      column("discount_rate", &PrimaryOutcomeRow::discount_rate),
      column("scd_value", &PrimaryOutcomeRow::scd_value),
      column("non_scd_value", &PrimaryOutcomeRow::non_scd_value),
      column("diff", &PrimaryOutcomeRow::diff), column("ratio", &PrimaryOutcomeRow::ratio),
      column("scd_n_persons", &PrimaryOutcomeRow::scd_n_persons),
      column("non_scd_n_persons", &PrimaryOutcomeRow::non_scd_n_persons),
      column("scd_observed_person_years", &PrimaryOutcomeRow::scd_observed_person_years),
      column("non_scd_observed_person_years", &PrimaryOutcomeRow::non_scd_observed_person_years),
      column("scd_partial_year_share", &PrimaryOutcomeRow::scd_partial_year_share),
      column("non_scd_partial_year_share", &PrimaryOutcomeRow::non_scd_partial_year_share));

  // Compares every field, with exact equality on the doubles.
  bool operator==(const PrimaryOutcomeRow&) const = default;
};

}  // namespace corvane

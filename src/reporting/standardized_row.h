#pragma once
// The rows of the two long-format download bundles: one number per row, labelled
// with the bundle's domain, the source table, the number's column name (the
// metric) and the dimensions that say which cell it belongs to. A dimension that
// does not apply to the source table stays absent (an empty field).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tables/column.h"

namespace corvane {

// Which cell a number belongs to; a fresh record has every field absent.
struct StandardizedDimensions {
  std::optional<std::string> cohort_type;
  std::optional<std::string> group;
  std::optional<std::int32_t> year;
  std::optional<std::int32_t> followup_year;
  std::optional<std::string> component;
  std::optional<std::string> age_band;
  std::optional<std::string> sex;
  std::optional<std::string> endpoint;
  std::optional<std::string> model;
  std::optional<double> discount_rate;
  std::optional<std::string> analysis;

  bool operator==(const StandardizedDimensions&) const = default;
};

// One bundle row. It owns all its texts.
struct StandardizedRow {
  using D = StandardizedDimensions;

  std::string domain;  // "descriptive" or "protocol"
  std::string table;   // the source table's name
  std::string metric;  // the number's column name, or a robustness row's own metric
  double value = 0;
  StandardizedDimensions dimensions;

  static constexpr auto columns = std::make_tuple(
      column("domain", &StandardizedRow::domain), column("table", &StandardizedRow::table),
      column("metric", &StandardizedRow::metric), column("value", &StandardizedRow::value),
      column("cohort_type", &StandardizedRow::dimensions, &D::cohort_type),
      column("group", &StandardizedRow::dimensions, &D::group),
      column("year", &StandardizedRow::dimensions, &D::year),
      column("followup_year", &StandardizedRow::dimensions, &D::followup_year),
      column("component", &StandardizedRow::dimensions, &D::component),
      column("age_band", &StandardizedRow::dimensions, &D::age_band),
      column("sex", &StandardizedRow::dimensions, &D::sex),
      column("endpoint", &StandardizedRow::dimensions, &D::endpoint),
      column("model", &StandardizedRow::dimensions, &D::model),
      column("discount_rate", &StandardizedRow::dimensions, &D::discount_rate),
      column("analysis", &StandardizedRow::dimensions, &D::analysis));

  bool operator==(const StandardizedRow&) const = default;
};

// Appends one row with copies of the texts and of every dimension; the value is
// stored as it is, NaN and infinities included. `dimensions` is left unchanged,
// so one record serves every metric of a source row.
void push_standardized_row(std::vector<StandardizedRow>& bundle, std::string_view domain,
                           std::string_view table, std::string_view metric, double value,
                           const StandardizedDimensions& dimensions);

}  // namespace corvane

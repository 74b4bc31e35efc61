#pragma once
// Covariate balance of a matching run: the eligible index cases against every
// other person before matching, the matched cases against the matched controls
// after. Numeric covariates by standardized mean difference, categorical ones by
// the largest difference of category shares.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "data_sources/person_record.h"
#include "tables/column.h"

namespace corvane {

struct MatchingBalanceRow {
  std::string covariate;  // "birth_year", "age_at_scd", "sex" or "municipality"
  std::string type;       // "numeric" or "categorical_max_abs_diff"
  double smd_before = 0;  // in categorical rows: the largest share difference
  double smd_after = 0;

  static constexpr auto columns =
      std::make_tuple(column("covariate", &MatchingBalanceRow::covariate),
                      column("type", &MatchingBalanceRow::type),
                      column("smd_before", &MatchingBalanceRow::smd_before),
                      column("smd_after", &MatchingBalanceRow::smd_after));
};

using PersonRef = std::reference_wrapper<const PersonRecord>;
using NumericField = std::optional<std::int32_t> PersonRecord::*;

// The four rows, always in the order birth_year, age_at_scd, sex, municipality.
std::vector<MatchingBalanceRow> build_covariate_balance_report(
    std::span<const PersonRecord> persons, std::span<const PersonRef> eligible_cases,
    const std::unordered_set<std::string>& matched_case_ids,
    const std::unordered_set<std::string>& matched_control_ids);

// The present values of `field`, as doubles, in sample order.
std::vector<double> collect_numeric_covariate(std::span<const PersonRef> sample,
                                              NumericField field);

// (mean a - mean b) / sqrt of the mean of the two sample variances; 0 when either
// list is empty or the pooled deviation is 0 or not finite.
double standardized_mean_difference(std::span<const double> cases, std::span<const double> others);

// The largest absolute difference between the shares of one category in the two
// lists; texts compared byte by byte. 0 when both lists are empty.
double categorical_max_abs_diff(std::span<const std::string_view> cases,
                                std::span<const std::string_view> others);

}  // namespace corvane

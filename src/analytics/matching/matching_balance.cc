/*
 * Builds the four balance rows of a matching run. build_samples sorts the person list once into
 * four samples: the eligible cases as given, every other person as the comparison, and the records
 * whose ids are in the matched case or control set. Each row sets its before value from cases
 * against comparison and its after value from matched cases against matched controls. Numeric
 * fields use standardized_mean_difference over their present values, and text fields use the
 * largest category share difference, counted straight from the records.
 */
#include "analytics/matching/matching_balance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace corvane {
namespace {

using TextField = std::string PersonRecord::*;

// Only standardized_mean_difference calls this, and it returns before reaching here when either
// list is empty.
double mean(std::span<const double> values) {
  double sum = 0;
  for (const double value : values) sum += value;
  return sum / static_cast<double>(values.size());
}

// Sample variance (divided by n - 1); a single value has none.
double variance(std::span<const double> values, double mean_value) {
  // Two samples of one value each therefore pool to 0, and the SMD comes out 0.
  if (values.size() < 2) return 0;
  double sum = 0;
  for (const double value : values) sum += (value - mean_value) * (value - mean_value);
  return sum / static_cast<double>(values.size() - 1);
}

// FNV-1a: the category texts are short, and a million of them are counted per covariate.
struct TextHash {
  std::size_t operator()(std::string_view text) const {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return hash;
  }
};

struct LevelCounts {
  std::uint64_t cases = 0, others = 0;
};
using Levels = std::unordered_map<std::string_view, LevelCounts, TextHash>;

// The largest share difference over counted levels; a maximum, so the visiting
// order of the hash map does not matter.
double largest_share_difference(const Levels& levels, std::size_t cases, std::size_t others) {
  // An empty sample is divided by 1 instead of 0, so its shares are all 0 and the result is the
  // largest share in the other sample. Example: cases F 3, M 1 and others F 1, M 1 give |0.75 -
  // 0.5| = 0.25 for both levels, so 0.25.
  const auto n_cases = static_cast<double>(std::max<std::size_t>(cases, 1));
  const auto n_others = static_cast<double>(std::max<std::size_t>(others, 1));
  double largest = 0;
  for (const auto& [level, counts] : levels) {
    const double difference = std::abs(static_cast<double>(counts.cases) / n_cases -
                                       static_cast<double>(counts.others) / n_others);
    largest = std::max(largest, difference);
  }
  return largest;
}

// categorical_max_abs_diff of the `field` texts of two samples, counted in place.
double sample_max_abs_diff(std::span<const PersonRef> cases, std::span<const PersonRef> others,
                           TextField field) {
  if (cases.empty() && others.empty()) return 0;
  // The keys view the records' own texts, which outlive the map within this call.
  Levels levels;
  for (const PersonRecord& person : cases) ++levels[person.*field].cases;
  for (const PersonRecord& person : others) ++levels[person.*field].others;
  return largest_share_difference(levels, cases.size(), others.size());
}

// cases views the caller's eligible list, and the other three refer into the person list, so a
// Samples must not outlive either.
struct Samples {
  std::span<const PersonRef> cases;
  std::vector<PersonRef> comparison;
  std::vector<PersonRef> matched_cases;
  std::vector<PersonRef> matched_controls;
};

// Sorts every record into the samples in one pass over the person list, with
// one lookup per record in a map of the ids that belong to any sample.
Samples build_samples(std::span<const PersonRecord> persons,
                      std::span<const PersonRef> eligible_cases,
                      const std::unordered_set<std::string>& matched_case_ids,
                      const std::unordered_set<std::string>& matched_control_ids) {
  enum : std::uint8_t { kEligible = 1, kMatchedCase = 2, kMatchedControl = 4 };
  // Keys view the eligible records' ids and the strings in the two id sets. One id can carry
  // several flags, so a person in both matched sets joins both samples.
  std::unordered_map<std::string_view, std::uint8_t> membership;
  for (const PersonRecord& person : eligible_cases) membership[person.person_id] |= kEligible;
  for (const std::string& id : matched_case_ids) membership[id] |= kMatchedCase;
  for (const std::string& id : matched_control_ids) membership[id] |= kMatchedControl;

  Samples samples{eligible_cases, {}, {}, {}};
  // The min keeps the subtraction from wrapping when there are more eligible cases than persons.
  samples.comparison.reserve(persons.size() - std::min(persons.size(), eligible_cases.size()));
  for (const PersonRecord& person : persons) {
    const auto found = membership.find(person.person_id);
    const std::uint8_t flags = found == membership.end() ? 0 : found->second;
    // Without eligible cases every record is compared.
    if (!(flags & kEligible)) samples.comparison.push_back(person);
    // Matched samples follow person order, not pair order, and every record carrying a listed id
    // is added, so duplicate ids add duplicate records.
    if (flags & kMatchedCase) samples.matched_cases.push_back(person);
    if (flags & kMatchedControl) samples.matched_controls.push_back(person);
  }
  return samples;
}

MatchingBalanceRow numeric_row(std::string covariate, const Samples& samples, NumericField field) {
  return {std::move(covariate), "numeric",
          standardized_mean_difference(collect_numeric_covariate(samples.cases, field),
                                       collect_numeric_covariate(samples.comparison, field)),
          standardized_mean_difference(collect_numeric_covariate(samples.matched_cases, field),
                                       collect_numeric_covariate(samples.matched_controls, field))};
}

MatchingBalanceRow categorical_row(std::string covariate, const Samples& samples, TextField field) {
  return {std::move(covariate), "categorical_max_abs_diff",
          sample_max_abs_diff(samples.cases, samples.comparison, field),
          sample_max_abs_diff(samples.matched_cases, samples.matched_controls, field)};
}

}  // namespace

std::vector<double> collect_numeric_covariate(std::span<const PersonRef> sample,
                                              NumericField field) {
  std::vector<double> values;
  values.reserve(sample.size());
  for (const PersonRecord& person : sample) {
    // Absent values are skipped, so each SMD uses the present values only, and a list can be
    // shorter than its sample.
    if (const auto& value = person.*field) values.push_back(*value);
  }
  return values;
}

double standardized_mean_difference(std::span<const double> cases, std::span<const double> others) {
  if (cases.empty() || others.empty()) return 0;
  const double mean_a = mean(cases), mean_b = mean(others);
  const double var_a = variance(cases, mean_a), var_b = variance(others, mean_b);
  // Midpoint of the two variances without overflowing to infinity.
  constexpr double kHalfMax = std::numeric_limits<double>::max() / 2;
  // When a variance exceeds half the largest double, each is halved before adding so the sum stays
  // finite. Example: cases {1, 3} give mean 2 and variance 2, others {2, 4, 6} give mean 4 and
  // variance 4, so pooled is 3, sd 1.732 and SMD -1.155.
  const double pooled =
      var_a > kHalfMax || var_b > kHalfMax ? var_a / 2 + var_b / 2 : (var_a + var_b) / 2;
  const double sd = std::sqrt(pooled);
  // A zero pooled variance, from equal or single values, or a non-finite sd gives 0 instead of an
  // infinity or NaN.
  if (pooled == 0 || !std::isfinite(sd)) return 0;
  return (mean_a - mean_b) / sd;
}

double categorical_max_abs_diff(std::span<const std::string_view> cases,
                                std::span<const std::string_view> others) {
  if (cases.empty() && others.empty()) return 0;
  Levels levels;
  for (const std::string_view text : cases) ++levels[text].cases;
  for (const std::string_view text : others) ++levels[text].others;
  return largest_share_difference(levels, cases.size(), others.size());
}

std::vector<MatchingBalanceRow> build_covariate_balance_report(
    std::span<const PersonRecord> persons, std::span<const PersonRef> eligible_cases,
    const std::unordered_set<std::string>& matched_case_ids,
    const std::unordered_set<std::string>& matched_control_ids) {
  const Samples samples =
      build_samples(persons, eligible_cases, matched_case_ids, matched_control_ids);
  std::vector<MatchingBalanceRow> rows;
  rows.push_back(numeric_row("birth_year", samples, &PersonRecord::birth_year));
  rows.push_back(numeric_row("age_at_scd", samples, &PersonRecord::dx_age));
  rows.push_back(categorical_row("sex", samples, &PersonRecord::sex));
  rows.push_back(categorical_row("municipality", samples, &PersonRecord::municipality));
  return rows;
}

}  // namespace corvane

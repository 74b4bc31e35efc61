#pragma once
// The program's matching run: persons become pairloom subjects, the run
// configuration becomes criteria and constraints, and the library's outcome
// becomes the pair, stratum and balance rows.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "analytics/matching/matching_balance.h"
#include "config/cohort_window.h"
#include "config/matching_settings.h"
#include "data_sources/person_record.h"
#include "tables/column.h"

namespace corvane {

struct MatchedPairRow {
  std::string pair_id;  // "{case_id}-{nnn}": the control's number among the case's controls
  std::string case_id;
  std::string control_id;

  static constexpr auto columns = std::make_tuple(
      column("pair_id", &MatchedPairRow::pair_id), column("case_id", &MatchedPairRow::case_id),
      column("control_id", &MatchedPairRow::control_id));
};

struct MatchingOutcomeQcRow {
  std::string strata_key;  // "sex={}|municipality={}", or "all"
  std::uint64_t total_cases = 0;
  std::uint64_t matched_cases = 0;
  std::uint64_t unmatched_cases = 0;
  double match_rate = 0;  // 0.0 without cases

  static constexpr auto columns =
      std::make_tuple(column("strata_key", &MatchingOutcomeQcRow::strata_key),
                      column("total_cases", &MatchingOutcomeQcRow::total_cases),
                      column("matched_cases", &MatchingOutcomeQcRow::matched_cases),
                      column("unmatched_cases", &MatchingOutcomeQcRow::unmatched_cases),
                      column("match_rate", &MatchingOutcomeQcRow::match_rate));
};

struct MatchingRunOutput {
  std::vector<MatchedPairRow> pairs;                    // in draw order
  std::vector<MatchingOutcomeQcRow> stratum_qc;         // strata in ascending key order, then "all"
  std::vector<MatchingBalanceRow> balance;              // the four covariate rows
  std::unordered_set<std::string> matched_case_ids;     // for membership tests and counts only
  std::unordered_set<std::string> matched_control_ids;  // for membership tests and counts only
};

// The persons that are eligible index cases for the maximum diagnosis age
// `max_dx_age` (the window's lowest age and exposure years), in person order.
std::vector<PersonRef> select_eligible_index_cases(const std::vector<PersonRecord>& persons,
                                                   const CohortWindow& window,
                                                   std::int32_t max_dx_age);

// Which persons a matching run hands to the library; both give the same run.
// `NearCases`: the eligible index cases and the persons born within the
// caliper of one of the same sex and municipality, the only ones a case can
// draw (a few per cent of a national cohort). `Everyone`: every person with a
// birth date.
enum class MatchingSubjects : std::uint8_t { NearCases, Everyone };

// One matching run: the index cases are those of `window` up to `max_dx_age`,
// `seed` seeds the control draws. Never fails: criteria the library rejects (a
// negative caliper, a first ratio of 0) give no pairs, and the other rows are
// built as usual.
MatchingRunOutput run_case_control_matching(
    const std::vector<PersonRecord>& persons, const CohortWindow& window,
    const MatchingSettings& matching, std::uint64_t seed, std::int32_t max_dx_age,
    MatchingSubjects subjects = MatchingSubjects::NearCases);

// The positions of the persons a run with this caliper and case limit hands to
// the matching, ascending: every person with a birth date, or with `NearCases`
// only those within reach of a case. Tested on all threads.
std::vector<std::size_t> matching_subject_positions(const std::vector<PersonRecord>& persons,
                                                    const CohortWindow& window,
                                                    std::int32_t caliper_days,
                                                    std::int32_t max_dx_age,
                                                    MatchingSubjects selection);

// The same run over the persons at `subject_positions` (as the function above
// gives them for `matching`'s caliper and `max_dx_age`), found beforehand, for
// instance outside a parallel section so the test runs on all threads.
MatchingRunOutput run_case_control_matching(const std::vector<PersonRecord>& persons,
                                            std::span<const std::size_t> subject_positions,
                                            const CohortWindow& window,
                                            const MatchingSettings& matching, std::uint64_t seed,
                                            std::int32_t max_dx_age);

// The library's 8-bit case age limit for `max_dx_age`: max_dx_age + 1 computed
// in 64 bits and held to 1..255, so a large maximum age cannot wrap to 0.
std::uint8_t case_age_limit_years(std::int32_t max_dx_age);

}  // namespace corvane

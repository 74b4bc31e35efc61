#pragma once
// The persons a matching run can reach. A control shares its case's sex and
// municipality and was born within the caliper of the case's birth, so a run
// over these persons alone draws the same pairs as a run over the whole cohort,
// at a fraction of the memory and time. Every matching run hands only them to
// the library; the modeling stage's extra runs, which keep only their pairs,
// also keep only their records.

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/cohort_window.h"
#include "data_sources/person_record.h"

namespace corvane {

// The eligible index cases for a diagnosis-age limit, by stratum, and the test
// of whether a person is born within `window_days` of one of them. A negative
// window counts as 0: the cases themselves stay within reach.
class MatchingReach {
 public:
  MatchingReach(const std::vector<PersonRecord>& persons, const CohortWindow& window,
                std::int32_t max_dx_age, std::int32_t window_days);

  // False for a person without a birth date, who is never a subject of a run.
  bool contains(const PersonRecord& person) const;

 private:
  struct Stratum {
    std::string_view sex;
    std::string_view municipality;
    bool operator==(const Stratum&) const = default;
  };
  struct StratumHash {
    std::size_t operator()(const Stratum& stratum) const;
  };
  std::int64_t window_;
  // Birth days of the cases, ascending; the map is only looked up.
  std::unordered_map<Stratum, std::vector<std::int32_t>, StratumHash> case_days_;
};

// In person order: every eligible index case for `max_dx_age`, and every person
// with a birth date who has the sex and municipality of such a case and was born
// at most `window_days` days from it. The matching runs that use the list must
// have that case limit and a caliper of at most `window_days`; their pairs are
// then the same as over `persons`. Their balance and stratum rows are not.
std::vector<PersonRecord> persons_in_matching_reach(const std::vector<PersonRecord>& persons,
                                                    const CohortWindow& window,
                                                    std::int32_t max_dx_age,
                                                    std::int32_t window_days);

}  // namespace corvane

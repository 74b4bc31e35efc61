#pragma once
// The persons a matching run can reach. A control shares its case's sex and
// municipality and was born within the caliper of the case's birth, so a run
// over these persons alone draws the same pairs as a run over the whole cohort,
// at a fraction of the memory and time; the stage's extra matching runs, which
// keep only their pairs, run on them.

#include <cstdint>
#include <vector>

#include "config/run_config.h"
#include "data_sources/person_record.h"

namespace corvane {

// In person order: every eligible index case for `max_dx_age`, and every person
// with a birth date who has the sex and municipality of such a case and was born
// at most `window_days` days from it. The matching runs that use the list must
// have that case limit and a caliper of at most `window_days`; their pairs are
// then the same as over `persons`. Their balance and stratum rows are not.
std::vector<PersonRecord> persons_in_matching_reach(const std::vector<PersonRecord>& persons,
                                                    const RunConfig& config,
                                                    std::int32_t max_dx_age,
                                                    std::int32_t window_days);

}  // namespace corvane

#pragma once
// Stage 4: the person dimension from the cohort and exposure rows.

#include <vector>

#include "data_sources/load_core_cohort_data.h"
#include "data_sources/person_record.h"

namespace corvane {

// Stage 4: one person per distinct person_id, the first cohort row of an id
// winning, in the order ids first occur. Never fails.
std::vector<PersonRecord> build_person_dimension(const CoreCohortData& data);

}  // namespace corvane

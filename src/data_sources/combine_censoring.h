#pragma once
// Combines the three intermediate censoring maps into the run's CensoringMap.

#include "data_sources/censoring_map.h"
#include "data_sources/censoring_records.h"

namespace corvane {

// One entry for every id that is a key of at least one map, even when all its
// dates are none. A cohort-analysis date wins over the dod and vnds dates; the
// censor date, when the cohort analysis gives none, is the earlier of the death
// and emigration dates that are set.
CensoringMap combine_censoring(const CohortAnalysisDates& cohort_analysis,
                               const EmigrationDates& emigrations, const DeathDates& deaths);
// The same, taking over the cohort-analysis map's entries instead of copying them.
CensoringMap combine_censoring(CohortAnalysisDates&& cohort_analysis,
                               const EmigrationDates& emigrations, const DeathDates& deaths);

}  // namespace corvane

#include "data_sources/combine_censoring.h"

#include <algorithm>
#include <string_view>

namespace corvane {
namespace {

template <typename Value>
const Value* find_in(const TextMap<Value>& map, std::string_view key) {
  const auto found = map.find(key);
  return found == map.end() ? nullptr : &found->second;
}

std::optional<platform::Date> earlier_of(std::optional<platform::Date> a,
                                         std::optional<platform::Date> b) {
  if (a && b) return std::min(*a, *b);
  return a ? a : b;
}

CensorDates combined_dates(std::string_view person_id, const CohortAnalysisDates& cohort_analysis,
                           const EmigrationDates& emigrations, const DeathDates& deaths) {
  const CensorDates* analysed = find_in(cohort_analysis, person_id);
  const platform::Date* emigrated = find_in(emigrations, person_id);
  const platform::Date* died = find_in(deaths, person_id);

  CensorDates dates;
  dates.death_date = analysed ? analysed->death_date : std::nullopt;
  if (!dates.death_date && died) dates.death_date = *died;
  dates.emigration_date = analysed ? analysed->emigration_date : std::nullopt;
  if (!dates.emigration_date && emigrated) dates.emigration_date = *emigrated;
  dates.censor_date = analysed ? analysed->censor_date : std::nullopt;
  if (!dates.censor_date) dates.censor_date = earlier_of(dates.death_date, dates.emigration_date);
  return dates;
}

}  // namespace

CensoringMap combine_censoring(const CohortAnalysisDates& cohort_analysis,
                               const EmigrationDates& emigrations, const DeathDates& deaths) {
  CensoringMap censoring;
  censoring.reserve(cohort_analysis.size() + emigrations.size() + deaths.size());
  const auto add = [&](std::string_view person_id) {
    if (censoring.find(person_id)) return;
    censoring.insert_or_assign(person_id,
                               combined_dates(person_id, cohort_analysis, emigrations, deaths));
  };
  // Each id's entry depends only on the three maps, never on the visiting order.
  for (const auto& entry : cohort_analysis) add(entry.first);
  for (const auto& entry : emigrations) add(entry.first);
  for (const auto& entry : deaths) add(entry.first);
  return censoring;
}

}  // namespace corvane

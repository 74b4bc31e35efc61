#include "data_sources/combine_censoring.h"

#include <algorithm>
#include <string_view>
#include <utility>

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

// `analysed` is the person's cohort-analysis entry, or null.
CensorDates combined_dates(std::string_view person_id, const CensorDates* analysed,
                           const EmigrationDates& emigrations, const DeathDates& deaths) {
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

CensoringMap combine_censoring(CohortAnalysisDates&& cohort_analysis,
                               const EmigrationDates& emigrations, const DeathDates& deaths) {
  // The cohort-analysis entries become the map's own, their dates combined in
  // place: at national scale that saves copying and rehashing every id. The
  // ids only the dod and vnds tables name follow. Each id's entry depends
  // only on the three maps, never on the visiting order.
  for (auto& [person_id, dates] : cohort_analysis) {
    const CensorDates analysed = dates;
    dates = combined_dates(person_id, &analysed, emigrations, deaths);
  }
  CensoringMap censoring(std::move(cohort_analysis));
  censoring.reserve(censoring.size() + emigrations.size() + deaths.size());
  const auto add = [&](std::string_view person_id) {
    if (censoring.find(person_id)) return;
    censoring.insert_or_assign(person_id, combined_dates(person_id, nullptr, emigrations, deaths));
  };
  for (const auto& entry : emigrations) add(entry.first);
  for (const auto& entry : deaths) add(entry.first);
  return censoring;
}

CensoringMap combine_censoring(const CohortAnalysisDates& cohort_analysis,
                               const EmigrationDates& emigrations, const DeathDates& deaths) {
  return combine_censoring(CohortAnalysisDates(cohort_analysis), emigrations, deaths);
}

}  // namespace corvane

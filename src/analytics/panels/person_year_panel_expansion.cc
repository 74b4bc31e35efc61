#include "analytics/panels/person_year_panel_expansion.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "common/parallel_first_touch.h"
#include "platform/calendar/date.h"

namespace corvane {
namespace {

// Persons expanded together by one thread.
constexpr std::size_t kPersonsPerPart = std::size_t{1} << 14;

// Calendar years of one person's follow-up, both ends included; empty when
// first > last. 64-bit, so a follow-up of up to 2^31 - 1 years cannot overflow.
struct YearRange {
  std::int64_t first = 0;
  std::int64_t last = -1;
  std::int64_t size() const { return std::max<std::int64_t>(last - first + 1, 0); }
};

YearRange follow_up_years_of(const PanelPerson& person, std::int32_t first_kept,
                             std::int32_t last_kept, std::int32_t follow_up_years) {
  const std::int64_t index_year = person.index_year;
  return YearRange{std::max<std::int64_t>(first_kept, index_year),
                   std::min<std::int64_t>(last_kept, index_year + follow_up_years - 1)};
}

// Calls `emit(year, year_fraction)` for every calendar year of `range` that
// the person's follow-up covers for at least one day, ascending.
template <typename Emit>
void for_each_covered_year(const PanelPerson& person, YearRange range,
                           std::optional<platform::Date> censor_date, Emit emit) {
  for (std::int64_t year = range.first; year <= range.last; ++year) {
    const platform::Date year_start = platform::first_day_of_year(year);
    // A censor date before this year ends every later year too.
    if (censor_date && *censor_date < year_start) break;
    const platform::Date start = std::max(year_start, person.index_date);
    platform::Date end = platform::last_day_of_year(year);
    if (censor_date && *censor_date < end) end = *censor_date;
    if (end < start) continue;
    const std::int64_t covered_days = end.days - start.days + 1;
    const double year_fraction =
        static_cast<double>(covered_days) / static_cast<double>(platform::days_in_year(year));
    if (!(year_fraction > 0)) continue;
    emit(year, year_fraction);
  }
}

// Writes the person's rows from `out` on; returns one past the last written.
PersonYearPanelRow* write_rows(const PanelPerson& person, YearRange range,
                               std::optional<platform::Date> censor_date,
                               const ComponentMatrix& components, PersonYearPanelRow* out) {
  // The person is interned once; each emitted row then costs one (id, year) lookup.
  const std::optional<PersonId> interned = components.find_person(person.person_id());
  for_each_covered_year(person, range, censor_date, [&](std::int64_t year, double year_fraction) {
    const auto calendar_year = static_cast<std::int32_t>(year);
    const PersonYearComponents* found =
        interned ? components.find(*interned, calendar_year) : nullptr;
    *out++ = PersonYearPanelRow{
        .panel_person = &person,
        .components = found ? found : &kNoComponents,
        .year_fraction = year_fraction,
        .year = calendar_year,
        .age_band = age_band_of(person.birth_year(), year),
    };
  });
  return out;
}

}  // namespace

PersonYearPanel expand_person_year_panel(std::vector<PanelPerson> panel_persons,
                                         std::span<const std::int32_t> years,
                                         std::int32_t follow_up_years,
                                         const CensoringMap& censoring,
                                         const ComponentMatrix& components,
                                         std::size_t spare_rows) {
  PersonYearPanel panel;
  panel.persons_ = std::move(panel_persons);
  if (years.empty()) return panel;
  const auto [first_kept, last_kept] = std::minmax_element(years.begin(), years.end());

  const auto range_of = [&](const PanelPerson& person) {
    return follow_up_years_of(person, *first_kept, *last_kept, follow_up_years);
  };

  // Two passes over parts of a fixed number of persons, each on the OpenMP
  // threads (the lookups only read): the first counts every part's rows, the
  // second writes them straight to their place in the one final list. The
  // rows are those of a single pass in person order at any thread count, and
  // their memory is touched once, not once per part and again when joined.
  // The first pass keeps each person's censor date for the second: at
  // national scale a lookup in the censoring map is mostly a cache miss.
  const std::size_t person_count = panel.persons_.size();
  const std::size_t part_count = (person_count + kPersonsPerPart - 1) / kPersonsPerPart;
  const auto signed_part_count = static_cast<std::ptrdiff_t>(part_count);
  const bool on_threads = part_count > 1;
  std::vector<std::optional<platform::Date>> censor_dates(person_count);
  std::vector<std::size_t> part_starts(part_count + 1, 0);
#pragma omp parallel for schedule(dynamic) default(none) if (on_threads) \
    shared(panel, part_starts, signed_part_count, person_count, range_of, censoring, censor_dates)
  for (std::ptrdiff_t part = 0; part < signed_part_count; ++part) {
    const std::size_t begin = static_cast<std::size_t>(part) * kPersonsPerPart;
    const std::size_t end = std::min(person_count, begin + kPersonsPerPart);
    std::size_t rows = 0;
    for (std::size_t i = begin; i < end; ++i) {
      const PanelPerson& person = panel.persons_[i];
      const YearRange range = range_of(person);
      if (range.size() == 0) continue;
      censor_dates[i] = censoring.censor_date_of(person.person_id());
      for_each_covered_year(person, range, censor_dates[i],
                            [&rows](std::int64_t, double) { ++rows; });
    }
    part_starts[static_cast<std::size_t>(part) + 1] = rows;
  }
  for (std::size_t part = 0; part < part_count; ++part) {
    part_starts[part + 1] += part_starts[part];
  }
  const std::size_t row_count = part_starts[part_count];

  panel.rows_.reserve(row_count + spare_rows);
  touch_pages_in_parallel(panel.rows_.data(),
                          (row_count + spare_rows) * sizeof(PersonYearPanelRow));
  panel.rows_.resize(row_count);
  PersonYearPanelRow* const rows = panel.rows_.data();
#pragma omp parallel for schedule(dynamic) default(none) if (on_threads) shared( \
    panel, part_starts, rows, signed_part_count, person_count, range_of, censor_dates, components)
  for (std::ptrdiff_t part = 0; part < signed_part_count; ++part) {
    const std::size_t begin = static_cast<std::size_t>(part) * kPersonsPerPart;
    const std::size_t end = std::min(person_count, begin + kPersonsPerPart);
    PersonYearPanelRow* out = rows + part_starts[static_cast<std::size_t>(part)];
    for (std::size_t i = begin; i < end; ++i) {
      const PanelPerson& person = panel.persons_[i];
      const YearRange range = range_of(person);
      if (range.size() == 0) continue;
      out = write_rows(person, range, censor_dates[i], components, out);
    }
  }
  return panel;
}

PersonYearPanelRow person_year_panel_row_clone(const PersonYearPanelRow& row) { return row; }

AgeBand age_band_of(std::optional<std::int32_t> birth_year, std::int64_t year) {
  if (!birth_year) return AgeBand::Missing;
  const std::int64_t age = year - *birth_year;
  if (age < 6) return AgeBand::Age0To5;
  if (age < 12) return AgeBand::Age6To11;
  if (age < 18) return AgeBand::Age12To17;
  return AgeBand::Age18Plus;
}

}  // namespace corvane

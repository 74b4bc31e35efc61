#include "analytics/panels/person_year_panel_expansion.h"

#include <algorithm>
#include <cstddef>
#include <utility>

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

void append_rows(const PanelPerson& person, YearRange range,
                 std::optional<platform::Date> censor_date, const ComponentMatrix& components,
                 std::vector<PersonYearPanelRow>& rows) {
  // The person is interned once; each emitted row then costs one (id, year) lookup.
  const std::optional<PersonId> interned = components.find_person(person.person_id());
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

    const auto calendar_year = static_cast<std::int32_t>(year);
    const PersonYearComponents* found =
        interned ? components.find(*interned, calendar_year) : nullptr;
    rows.push_back(PersonYearPanelRow{
        .panel_person = &person,
        .components = found ? found : &kNoComponents,
        .year_fraction = year_fraction,
        .year = calendar_year,
        .age_band = age_band_of(person.birth_year(), year),
    });
  }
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

  const auto rows_of_persons = [&](std::size_t begin, std::size_t end,
                                   std::vector<PersonYearPanelRow>& rows) {
    for (std::size_t i = begin; i < end; ++i) {
      const PanelPerson& person = panel.persons_[i];
      const YearRange range = follow_up_years_of(person, *first_kept, *last_kept, follow_up_years);
      if (range.size() == 0) continue;
      append_rows(person, range, censoring.censor_date_of(person.person_id()), components, rows);
    }
  };

  // Room for every row that can exist: each person's clamped year range
  // (censoring can only shorten it).
  std::size_t capacity = spare_rows;
  for (const PanelPerson& person : panel.persons_) {
    capacity += static_cast<std::size_t>(
        follow_up_years_of(person, *first_kept, *last_kept, follow_up_years).size());
  }
  const std::size_t person_count = panel.persons_.size();
  if (person_count <= kPersonsPerPart) {
    panel.rows_.reserve(capacity);
    rows_of_persons(0, person_count, panel.rows_);
    return panel;
  }

  // Parts of a fixed number of persons are expanded on the OpenMP threads (the
  // lookups only read) and joined in person order: the same rows at any thread
  // count. Each part's rows are released as soon as they are joined.
  const std::size_t part_count = (person_count + kPersonsPerPart - 1) / kPersonsPerPart;
  std::vector<std::vector<PersonYearPanelRow>> parts(part_count);
  const auto signed_part_count = static_cast<std::ptrdiff_t>(part_count);
#pragma omp parallel for schedule(dynamic) default(none) \
    shared(parts, signed_part_count, person_count, rows_of_persons)
  for (std::ptrdiff_t part = 0; part < signed_part_count; ++part) {
    const std::size_t begin = static_cast<std::size_t>(part) * kPersonsPerPart;
    rows_of_persons(begin, std::min(person_count, begin + kPersonsPerPart),
                    parts[static_cast<std::size_t>(part)]);
  }
  panel.rows_.reserve(capacity);
  for (std::vector<PersonYearPanelRow>& part : parts) {
    panel.rows_.insert(panel.rows_.end(), part.begin(), part.end());
    part = {};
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

#pragma once
// Expansion of panel persons into person-year rows: one row per calendar year
// of follow-up that the person is observed in, with the share of the year
// covered and the person-year's components.
//
// Rows point at their panel person, so the panel persons are owned by the
// PersonYearPanel that holds the rows: expansion takes them in and the panel
// keeps them, at a fixed address, for as long as it lives. Rows taken out of
// the panel (or cloned) stay valid while the panel lives. The panel persons in
// turn point at the person records, and the rows at the component matrix's
// entries: both must outlive the panel.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "analytics/panels/person_year_panel.h"
#include "data_sources/censoring_map.h"
#include "data_sources/component_matrix.h"

namespace corvane {

class PersonYearPanel {
 public:
  PersonYearPanel() = default;
  // Moving keeps the persons' storage, so rows stay valid; copying would not.
  PersonYearPanel(PersonYearPanel&&) noexcept = default;
  PersonYearPanel& operator=(PersonYearPanel&&) noexcept = default;
  PersonYearPanel(const PersonYearPanel&) = delete;
  PersonYearPanel& operator=(const PersonYearPanel&) = delete;

  std::span<const PanelPerson> persons() const { return persons_; }
  // Panel persons in input order; within a person, years ascending.
  std::span<const PersonYearPanelRow> rows() const { return rows_; }
  // Hands the rows over (leaving none here); they point into this panel.
  std::vector<PersonYearPanelRow> take_rows() { return std::exchange(rows_, {}); }

 private:
  friend PersonYearPanel expand_person_year_panel(std::vector<PanelPerson> panel_persons,
                                                  std::span<const std::int32_t> years,
                                                  std::int32_t follow_up_years,
                                                  const CensoringMap& censoring,
                                                  const ComponentMatrix& components,
                                                  std::size_t spare_rows);
  std::vector<PanelPerson> persons_;
  std::vector<PersonYearPanelRow> rows_;
};

// Expands every panel person over the calendar years from the later of its
// index year and the smallest kept year to the earlier of index year +
// follow_up_years - 1 and the largest kept year (every year between the two
// kept bounds counts). A year yields a row when follow-up, from the later of
// 1 January and the index date to the earlier of 31 December and the person's
// censor date, covers at least one day. No rows when `years` is empty or
// `follow_up_years` is below 1. A panel person's `index_year` must be the
// calendar year of its `index_date`, as the panel-person builders set it.
// Never fails. `spare_rows` reserves room for rows the caller appends to the
// taken rows (the matched copies after the full cohort), so the largest list
// of the run is never reallocated.
PersonYearPanel expand_person_year_panel(std::vector<PanelPerson> panel_persons,
                                         std::span<const std::int32_t> years,
                                         std::int32_t follow_up_years,
                                         const CensoringMap& censoring,
                                         const ComponentMatrix& components,
                                         std::size_t spare_rows = 0);

// A copy of the row; it shares the panel person and components of the original,
// which hold every text of the row and never change.
PersonYearPanelRow person_year_panel_row_clone(const PersonYearPanelRow& row);

// The age band of a person in a calendar year: by year - birth_year (negative
// ages fall in "0-5"); "missing" without a birth year.
AgeBand age_band_of(std::optional<std::int32_t> birth_year, std::int64_t year);

}  // namespace corvane

#pragma once
// Panel persons and their person-year rows.
//
// At national scale the full-cohort panel has about ten million rows, so a row
// holds only what varies per person-year and points at its panel person (which
// holds the texts once) and at its priced person-year (or the shared zero
// record). The observable fields are the accessors below.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data_sources/person_record.h"
#include "data_sources/person_year_components.h"
#include "platform/calendar/date.h"

namespace corvane {

enum class CohortType : std::uint8_t { Full, Matched };
enum class PanelRole : std::uint8_t { Case, Control };
enum class AgeBand : std::uint8_t { Age0To5, Age6To11, Age12To17, Age18Plus, Missing };

inline std::string_view cohort_type_text(CohortType type) {
  return type == CohortType::Full ? "full" : "matched";
}
inline std::string_view role_text(PanelRole role) {
  return role == PanelRole::Case ? "case" : "control";
}
inline std::string_view age_band_text(AgeBand band) {
  switch (band) {
    case AgeBand::Age0To5:
      return "0-5";
    case AgeBand::Age6To11:
      return "6-11";
    case AgeBand::Age12To17:
      return "12-17";
    case AgeBand::Age18Plus:
      return "18+";
    case AgeBand::Missing:
      return "missing";
  }
  return "missing";
}

// One person entering a panel. `person` is the person's own record (the matched
// control's own record, not its case's); it, `index_case` and every PanelPerson
// must outlive the rows that point at them.
//
// A national panel holds about a million of these, so a panel person keeps
// only what the later stages read per row; the texts that follow from its
// records (case id, first diagnosis chapter, diagnosis age, pair id) are read
// through them when asked for.
struct PanelPerson {
  const PersonRecord* person = nullptr;
  // The record whose diagnosis indexes the person: its own for a full-cohort
  // case, its case's for both members of a matched pair, none for a
  // full-cohort control.
  const PersonRecord* index_case = nullptr;
  std::string panel_id;  // "full:{person_id}", "matched:{pair_id}:case|control"
  platform::Date index_date;
  std::int32_t index_year = 0;  // calendar year of index_date
  CohortType cohort_type = CohortType::Full;
  PanelRole role = PanelRole::Control;
  bool is_scd = false;

  const std::string& person_id() const { return person->person_id; }
  std::optional<std::int32_t> birth_year() const { return person->birth_year; }
  // A matched person's pair id: its panel id without the cohort and role parts.
  std::optional<std::string_view> pair_id() const;
  std::optional<std::string_view> case_id() const {
    if (!index_case) return std::nullopt;
    return index_case->person_id;
  }
  const std::optional<std::string>& index_first_scd_chapter() const {
    static const std::optional<std::string> kNone;
    return index_case ? index_case->first_scd_chapter : kNone;
  }
  std::optional<std::int32_t> index_dx_age() const {
    return index_case ? index_case->dx_age : std::nullopt;
  }
};

static_assert(sizeof(PanelPerson) <= 64, "a panel person must stay one cache line wide");

inline std::optional<std::string_view> PanelPerson::pair_id() const {
  if (cohort_type != CohortType::Matched) return std::nullopt;
  constexpr std::string_view kCohortPart = "matched:";
  const std::string_view role_part = role == PanelRole::Case ? ":case" : ":control";
  std::string_view text = panel_id;
  if (text.starts_with(kCohortPart)) text.remove_prefix(kCohortPart.size());
  if (text.ends_with(role_part)) text.remove_suffix(role_part.size());
  return text;
}

// One person-year of a panel.
struct PersonYearPanelRow {
  const PanelPerson* panel_person = nullptr;
  const PersonYearComponents* components = &kNoComponents;  // never null
  double year_fraction = 0;
  std::int32_t year = 0;
  AgeBand age_band = AgeBand::Missing;

  std::string_view cohort_type() const { return cohort_type_text(panel_person->cohort_type); }
  const std::string& panel_id() const { return panel_person->panel_id; }
  std::optional<std::string_view> pair_id() const { return panel_person->pair_id(); }
  std::optional<std::string_view> case_id() const { return panel_person->case_id(); }
  const std::string& person_id() const { return panel_person->person->person_id; }
  std::string_view role() const { return role_text(panel_person->role); }
  const std::string& sex() const { return panel_person->person->sex; }
  const std::string& municipality() const { return panel_person->person->municipality; }
  const std::string& region() const { return panel_person->person->region; }
  const std::string& family_id() const { return panel_person->person->family_id; }
  std::string_view age_band_name() const { return age_band_text(age_band); }
  const std::optional<std::string>& index_first_scd_chapter() const {
    return panel_person->index_first_scd_chapter();
  }
  std::optional<std::int32_t> index_dx_age() const { return panel_person->index_dx_age(); }
  double lpr_episodes() const { return components->lpr_episodes; }
  double lpr_contacts() const { return components->lpr_contacts; }
  double lpr_cost() const { return components->lpr_cost; }
  double lmdb_dispenses() const { return components->lmdb_dispenses; }
  double lmdb_packages() const { return components->lmdb_packages; }
  double lmdb_volume() const { return components->lmdb_volume; }
  double lmdb_cost() const { return components->lmdb_cost; }
  double primary_care_contacts() const { return components->primary_care_contacts; }
  double primary_care_services() const { return components->primary_care_services; }
  double primary_care_cost() const { return components->primary_care_cost; }
  double hospital_drug_dispenses() const { return components->hospital_drug_dispenses; }
  double hospital_drug_cost() const { return components->hospital_drug_cost; }
  double total_cost() const { return components->total_cost(); }
  double total_events() const { return components->total_events(); }
  platform::Date index_date() const { return panel_person->index_date; }
  std::int32_t index_year() const { return panel_person->index_year; }
  std::int32_t followup_year() const { return year - panel_person->index_year; }
  bool is_scd() const { return panel_person->is_scd; }
};

static_assert(sizeof(PersonYearPanelRow) <= 40, "panel rows must stay small at national scale");

}  // namespace corvane

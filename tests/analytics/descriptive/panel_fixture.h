#pragma once
// Builds small person-year panels for tests: owns the person records, panel
// persons and priced person-years the rows point at.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "analytics/panels/person_year_panel.h"

namespace corvane::fixtures {

struct RowSpec {
  CohortType cohort = CohortType::Full;
  std::string panel_id = "full:p1";
  bool is_scd = false;
  std::int32_t year = 2019;
  double total_cost = 0;
  double year_fraction = 1;
  std::string sex = "female";
  AgeBand age_band = AgeBand::Age18Plus;
  std::int32_t index_year = 2015;
  double lpr_cost = 0;
  double lmdb_cost = 0;
  double primary_care_cost = 0;
  double hospital_drug_cost = 0;
  // A row joins the panel person of the previous row when its panel id is the
  // same, as a panel's rows come; `new_person` forces a person of its own.
  bool new_person = false;
};

class PanelFixture {
 public:
  PanelFixture() = default;
  PanelFixture(std::initializer_list<RowSpec> specs) {
    for (const RowSpec& spec : specs) add(spec);
  }
  PanelFixture(const PanelFixture&) = delete;
  PanelFixture& operator=(const PanelFixture&) = delete;

  void add(const RowSpec& spec) {
    if (spec.new_person || persons_.empty() || persons_.back().panel_id != spec.panel_id) {
      PersonRecord& record = records_.emplace_back();
      record.person_id = "person-" + spec.panel_id;
      record.sex = spec.sex;
      record.is_scd = spec.is_scd;
      PanelPerson& person = persons_.emplace_back();
      person.cohort_type = spec.cohort;
      person.panel_id = spec.panel_id;
      person.person = &record;
      person.is_scd = spec.is_scd;
      person.index_year = spec.index_year;
    }
    PersonYearComponents& components = components_.emplace_back();
    components.total_cost = spec.total_cost;
    components.lpr_cost = spec.lpr_cost;
    components.lmdb_cost = spec.lmdb_cost;
    components.primary_care_cost = spec.primary_care_cost;
    components.hospital_drug_cost = spec.hospital_drug_cost;

    PersonYearPanelRow& row = rows_.emplace_back();
    row.panel_person = &persons_.back();
    row.components = &components;
    row.year_fraction = spec.year_fraction;
    row.year = spec.year;
    row.age_band = spec.age_band;
  }

  const std::vector<PersonYearPanelRow>& rows() const { return rows_; }

 private:
  // Deques keep addresses stable while the panel grows.
  std::deque<PersonRecord> records_;
  std::deque<PanelPerson> persons_;
  std::deque<PersonYearComponents> components_;
  std::vector<PersonYearPanelRow> rows_;
};

}  // namespace corvane::fixtures

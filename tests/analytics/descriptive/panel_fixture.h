#pragma once
// Builds small person-year panels for tests: owns the person records, panel
// persons and priced person-years the rows point at.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "analytics/panels/person_year_panel.h"

namespace corvane::fixtures {

struct FixtureRow {
  CohortType cohort = CohortType::Full;
  std::string panel_id = "full:p1";
  bool is_scd = false;
  std::int32_t year = 2019;
  // A row's total cost is the sum of its four costs. A total given without
  // them is carried as the hospital drug cost; given with them, it must be
  // their sum.
  std::optional<double> total_cost = std::nullopt;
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
  PanelFixture(std::initializer_list<FixtureRow> fixture_rows) {
    for (const FixtureRow& values : fixture_rows) add(values);
  }
  PanelFixture(const PanelFixture&) = delete;
  PanelFixture& operator=(const PanelFixture&) = delete;

  void add(const FixtureRow& values) {
    if (values.new_person || persons_.empty() || persons_.back().panel_id != values.panel_id) {
      PersonRecord& record = records_.emplace_back();
      record.person_id = "person-" + values.panel_id;
      record.sex = values.sex;
      record.is_scd = values.is_scd;
      PanelPerson& person = persons_.emplace_back();
      person.cohort_type = values.cohort;
      person.panel_id = values.panel_id;
      person.person = &record;
      person.is_scd = values.is_scd;
      person.index_year = values.index_year;
    }
    PersonYearComponents& components = components_.emplace_back();
    components.lpr_cost = values.lpr_cost;
    components.lmdb_cost = values.lmdb_cost;
    components.primary_care_cost = values.primary_care_cost;
    components.hospital_drug_cost = values.hospital_drug_cost;
    const bool costs_given = values.lpr_cost != 0 || values.lmdb_cost != 0 ||
                             values.primary_care_cost != 0 || values.hospital_drug_cost != 0;
    if (values.total_cost && !costs_given) {
      // -0.0 is kept as a sum only of -0.0s.
      if (*values.total_cost == 0 && std::signbit(*values.total_cost)) {
        components.lpr_cost = components.lmdb_cost = components.primary_care_cost = -0.0;
      }
      components.hospital_drug_cost = *values.total_cost;
    } else if (values.total_cost && !(components.total_cost() == *values.total_cost)) {
      ADD_FAILURE() << "fixture row " << values.panel_id << ": total " << *values.total_cost
                    << " is not the sum of its costs " << components.total_cost();
    }

    PersonYearPanelRow& row = rows_.emplace_back();
    row.panel_person = &persons_.back();
    row.components = &components;
    row.year_fraction = values.year_fraction;
    row.year = values.year;
    row.age_band = values.age_band;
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

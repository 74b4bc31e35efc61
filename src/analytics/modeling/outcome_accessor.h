#pragma once
// The cost a model takes as its outcome, read from one person-year row.

#include "analytics/panels/person_year_panel.h"

namespace corvane {

using OutcomeAccessor = double (*)(const PersonYearPanelRow&);

inline double outcome_total_cost(const PersonYearPanelRow& row) { return row.total_cost(); }
inline double outcome_lpr_cost(const PersonYearPanelRow& row) { return row.lpr_cost(); }
inline double outcome_lmdb_cost(const PersonYearPanelRow& row) { return row.lmdb_cost(); }
inline double outcome_primary_care_cost(const PersonYearPanelRow& row) {
  return row.primary_care_cost();
}
inline double outcome_hospital_drug_cost(const PersonYearPanelRow& row) {
  return row.hospital_drug_cost();
}

}  // namespace corvane

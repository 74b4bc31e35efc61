#pragma once
// The use and cost of one person in one calendar year.

#include <cstdint>

namespace corvane {

struct PersonYearComponents {
  double lpr_episodes = 0;
  double lpr_contacts = 0;
  double lpr_observed_cost = 0;
  std::uint64_t lpr_cost_rows = 0;
  double lmdb_dispenses = 0;
  double lmdb_packages = 0;
  double lmdb_volume = 0;
  double lmdb_observed_cost = 0;
  std::uint64_t lmdb_cost_rows = 0;
  double primary_care_contacts = 0;
  double primary_care_services = 0;
  double hospital_drug_dispenses = 0;
  double hospital_drug_cost = 0;  // observed administration price
  double lpr_cost = 0;            // observed when observed rows exist, else tariff-priced
  double lmdb_cost = 0;           // observed when observed rows exist, else tariff-priced
  double primary_care_cost = 0;   // tariff-priced
  double total_cost = 0;
  double total_events = 0;
};

// Shared all-zero record for person-years without any use.
inline constexpr PersonYearComponents kNoComponents{};

}  // namespace corvane

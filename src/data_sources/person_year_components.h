#pragma once
// The use and cost of one person in one calendar year: the sums the component
// inputs add up, and the priced record every later stage reads.

#include <cstdint>

namespace corvane {

// What the inputs add to one person-year before it is priced.
struct PersonYearSums {
  double lpr_episodes = 0;
  double lpr_contacts = 0;
  double lpr_observed_cost = 0;
  double lmdb_dispenses = 0;
  double lmdb_packages = 0;
  double lmdb_volume = 0;
  double lmdb_observed_cost = 0;
  double primary_care_contacts = 0;
  double primary_care_services = 0;
  double hospital_drug_dispenses = 0;
  double hospital_drug_cost = 0;  // observed administration price
  // One observed cost row, even of cost 0, makes the observed sum the cost.
  bool lpr_cost_observed = false;
  bool lmdb_cost_observed = false;
};

// A priced person-year. The totals are sums of the stored fields, computed on
// access rather than stored: ten million of these are held at national scale.
struct PersonYearComponents {
  double lpr_episodes = 0;
  double lpr_contacts = 0;
  double lmdb_dispenses = 0;
  double lmdb_packages = 0;
  double lmdb_volume = 0;
  double primary_care_contacts = 0;
  double primary_care_services = 0;
  double hospital_drug_dispenses = 0;
  double hospital_drug_cost = 0;  // observed administration price
  double lpr_cost = 0;            // observed when observed rows exist, else tariff-priced
  double lmdb_cost = 0;           // observed when observed rows exist, else tariff-priced
  double primary_care_cost = 0;   // tariff-priced

  // Added in this order: other groupings round differently.
  double total_cost() const {
    return ((lpr_cost + lmdb_cost) + primary_care_cost) + hospital_drug_cost;
  }
  // Contacts, packages, volume and services are not events.
  double total_events() const {
    return ((lpr_episodes + lmdb_dispenses) + primary_care_contacts) + hospital_drug_dispenses;
  }
};

// The sums and the priced record share an entry's memory in the matrix.
static_assert(sizeof(PersonYearSums) <= sizeof(PersonYearComponents));

// Shared all-zero record for person-years without any use.
inline constexpr PersonYearComponents kNoComponents{};

}  // namespace corvane

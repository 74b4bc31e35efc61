#pragma once
// Stage 5: the costed person-year components. Placeholder until the component
// readers exist: the matrix is empty.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "pipeline_error.h"
#include "run_config.h"

namespace corvane {

struct PersonYearKey {
  std::string person_id;
  std::int32_t year = 0;
  bool operator==(const PersonYearKey&) const = default;
};

struct PersonYearKeyHash {
  std::size_t operator()(const PersonYearKey& key) const {
    return std::hash<std::string>{}(key.person_id) * 31 + std::hash<std::int32_t>{}(key.year);
  }
};

// The use and cost of one person in one calendar year.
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
  double hospital_drug_cost = 0;
  double lpr_cost = 0;
  double lmdb_cost = 0;
  double primary_care_cost = 0;
  double total_cost = 0;
  double total_events = 0;
};

using ComponentMap = std::unordered_map<PersonYearKey, PersonYearComponents, PersonYearKeyHash>;

struct ComponentMatrix {
  ComponentMap components;
  std::vector<std::int32_t> years;  // the distinct years of `components`, ascending
};

// Stage 5.
Result<ComponentMatrix> load_and_prepare_components(const RunConfig& config);

}  // namespace corvane

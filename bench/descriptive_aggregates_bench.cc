// Stage 7 on a national-scale panel: one million persons followed for about ten
// years each in the full cohort, plus 50,000 matched pairs, about 10.7 million
// panel rows in all. Reports the stage's time and the memory it takes on top of
// the panel (peak resident set during the call minus the resident set before).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "analytics/descriptive/descriptive_aggregates.h"

namespace corvane {
namespace {

constexpr std::size_t kPersons = 1'000'000;
constexpr std::size_t kMatchedPairs = 50'000;
constexpr std::int32_t kLastYear = 2023;
constexpr std::int32_t kFollowUpYears = 10;

struct SyntheticPanel {
  std::vector<PersonRecord> persons;
  std::vector<PanelPerson> panel_persons;
  std::vector<PersonYearComponents> priced_years;  // a pool the rows point into
  std::vector<PersonYearPanelRow> rows;
};

AgeBand age_band_of(std::int32_t age) {
  if (age < 6) return AgeBand::Age0To5;
  if (age < 12) return AgeBand::Age6To11;
  if (age < 18) return AgeBand::Age12To17;
  return AgeBand::Age18Plus;
}

std::unique_ptr<SyntheticPanel> make_panel() {
  auto panel = std::make_unique<SyntheticPanel>();
  std::mt19937_64 random(20240613);
  std::uniform_int_distribution<int> index_year(2008, 2016);
  std::uniform_int_distribution<int> birth_year(1940, 2015);
  std::uniform_real_distribution<double> fraction(0.01, 1.0);
  std::lognormal_distribution<double> cost(8.0, 1.5);
  const char* sexes[] = {"female", "male", "unknown"};

  panel->persons.resize(kPersons);
  for (std::size_t i = 0; i < kPersons; ++i) {
    PersonRecord& person = panel->persons[i];
    person.person_id = fmt::format("P{:09}", i);
    person.sex = sexes[i % 100 == 99 ? 2 : i % 2];
    person.municipality = fmt::format("municipality {:03}", i % 98);
    person.region = fmt::format("region {}", i % 5);
    person.family_id = person.person_id;
    person.birth_year = birth_year(random);
    person.is_scd = i % 20 == 0;
  }

  panel->priced_years.resize(4096);
  for (PersonYearComponents& priced : panel->priced_years) {
    priced.lpr_cost = cost(random);
    priced.lmdb_cost = cost(random) / 4;
    priced.primary_care_cost = cost(random) / 8;
    priced.hospital_drug_cost = random() % 10 == 0 ? cost(random) : 0;
  }

  // Full cohort first, then the matched panel: a case and its control per pair.
  panel->panel_persons.reserve(kPersons + 2 * kMatchedPairs);
  for (std::size_t i = 0; i < kPersons; ++i) {
    PanelPerson& person = panel->panel_persons.emplace_back();
    person.cohort_type = CohortType::Full;
    person.person = &panel->persons[i];
    person.panel_id = "full:" + person.person->person_id;
    person.is_scd = person.person->is_scd;
    person.index_year = index_year(random);
  }
  for (std::size_t pair = 0; pair < kMatchedPairs; ++pair) {
    const PersonRecord& case_person = panel->persons[pair * 20];
    const PersonRecord& control = panel->persons[pair * 20 + 1];
    const std::string pair_id = case_person.person_id + "-001";
    const std::int32_t case_index_year = panel->panel_persons[pair * 20].index_year;
    for (const bool is_case : {true, false}) {
      PanelPerson& person = panel->panel_persons.emplace_back();
      person.cohort_type = CohortType::Matched;
      person.person = is_case ? &case_person : &control;
      person.index_case = &case_person;
      person.role = is_case ? PanelRole::Case : PanelRole::Control;
      person.panel_id = fmt::format("matched:{}:{}", pair_id, is_case ? "case" : "control");
      person.is_scd = is_case;
      person.index_year = case_index_year;
    }
  }

  panel->rows.reserve((kPersons + 2 * kMatchedPairs) * kFollowUpYears);
  for (const PanelPerson& person : panel->panel_persons) {
    const std::int32_t last = std::min(kLastYear, person.index_year + kFollowUpYears - 1);
    for (std::int32_t year = person.index_year; year <= last; ++year) {
      PersonYearPanelRow& row = panel->rows.emplace_back();
      row.panel_person = &person;
      // About a third of the person-years have no use at all.
      if (random() % 3 != 0) row.components = &panel->priced_years[random() % 4096];
      row.year_fraction = year == person.index_year ? fraction(random) : 1.0;
      row.year = year;
      row.age_band = age_band_of(year - *person.person->birth_year);
    }
  }
  return panel;
}

// Resident and peak resident set of this process, in bytes.
std::int64_t status_bytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1)) * 1024;
  }
  return -1;
}

// Starts a new peak: the kernel sets the peak resident set to the current one.
bool reset_peak_resident_set() {
  std::ofstream clear_refs("/proc/self/clear_refs");
  clear_refs << "5";
  return static_cast<bool>(clear_refs.flush());
}

void BM_BuildDescriptiveAggregates(benchmark::State& state) {
  static const std::unique_ptr<SyntheticPanel> panel = make_panel();
  std::int64_t extra_peak = -1;
  for (auto _ : state) {
    const bool peak_reset = reset_peak_resident_set();
    const std::int64_t before = status_bytes("VmRSS");
    DescriptiveAggregates aggregates = build_descriptive_aggregates(panel->rows);
    benchmark::DoNotOptimize(aggregates);
    if (peak_reset) extra_peak = std::max(extra_peak, status_bytes("VmHWM") - before);
  }
  state.counters["panel_rows"] = static_cast<double>(panel->rows.size());
  state.counters["extra_peak_MB"] = static_cast<double>(extra_peak) / (1 << 20);
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(panel->rows.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BuildDescriptiveAggregates)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();

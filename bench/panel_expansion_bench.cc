// Person-year panel expansion at national scale: one million persons (about
// 0.2 % exposed, each matched to four controls), twelve kept years, the default
// follow-up of ten years and a component matrix of about ten million entries.
//
// Timed: building the full-cohort and matched panel persons, expanding both,
// and assembling the combined row list (full rows, then copies of the matched
// rows) as the matching stage hands it on. Reported beside the time: rows,
// bytes per panel row (rows + panel persons + their heap texts, per combined
// row) and the process's peak resident memory.
//
//   build/bench/panel_expansion_bench

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "analytics/panels/full_cohort_panel_persons.h"
#include "analytics/panels/matched_panel_persons.h"
#include "analytics/panels/person_year_panel_expansion.h"
#include "config/cohort_window.h"
#include "data_sources/censoring_map.h"
#include "data_sources/component_matrix.h"
#include "data_sources/person_record.h"

namespace corvane {
namespace {

constexpr std::size_t kPersons = 1'000'000;
constexpr std::int32_t kFirstYear = 2013;
constexpr std::int32_t kLastYear = 2024;  // twelve kept years
constexpr std::size_t kControlsPerCase = 4;

platform::Date date_in(std::mt19937_64& random, std::int32_t first_year, std::int32_t last_year) {
  const std::int64_t first = platform::first_day_of_year(first_year).days;
  const std::int64_t last = platform::last_day_of_year(last_year).days;
  return platform::Date{std::uniform_int_distribution<std::int64_t>(first, last)(random)};
}

struct Registry {
  CohortWindow window;
  std::vector<PersonRecord> persons;
  std::vector<std::string> pair_texts;  // pair ids, owned for the views below
  std::vector<PairIds> pairs;
  CensoringMap censoring;
  ComponentMatrix components;
};

Registry build_registry() {
  Registry registry;
  registry.window.primary_max_age_dx = 17;

  std::mt19937_64 random(20240601);
  std::uniform_real_distribution<double> unit(0, 1);
  const char* sexes[] = {"female", "male"};
  registry.persons.reserve(kPersons);
  for (std::size_t i = 0; i < kPersons; ++i) {
    PersonRecord person;
    char id[16];
    std::snprintf(id, sizeof id, "P%09zu", i);
    person.person_id = id;
    person.sex = sexes[i % 2];
    person.municipality = "municipality-" + std::to_string(i % 98);
    person.region = "region-" + std::to_string(i % 5);
    person.family_id = "F" + person.person_id.substr(1);
    person.reference_date = date_in(random, kFirstYear, 2016);
    const bool exposed = unit(random) < 0.002;
    if (exposed) {
      const platform::Date first_scd = date_in(random, kFirstYear, 2020);
      person.is_scd = true;
      person.first_scd_date = first_scd;
      person.first_scd_year = static_cast<std::int32_t>(platform::year_of(first_scd));
      person.first_scd_chapter = "D57";
      person.birth_year = *person.first_scd_year - static_cast<std::int32_t>(random() % 18);
    } else {
      person.birth_year = static_cast<std::int32_t>(1930 + random() % 90);
    }
    person.birth_date = platform::date_from_civil(*person.birth_year, 6, 15);
    if (person.first_scd_year) person.dx_age = *person.first_scd_year - *person.birth_year;
    registry.persons.push_back(std::move(person));
  }

  for (const PersonRecord& person : registry.persons) {
    if (!person.is_scd) continue;
    for (std::size_t k = 0; k < kControlsPerCase; ++k) {
      registry.pair_texts.push_back(person.person_id + "-00" + std::to_string(k));
    }
  }
  std::size_t text = 0;
  for (const PersonRecord& person : registry.persons) {
    if (!person.is_scd) continue;
    for (std::size_t k = 0; k < kControlsPerCase; ++k) {
      const PersonRecord& control = registry.persons[random() % kPersons];
      registry.pairs.push_back({registry.pair_texts[text++], person.person_id, control.person_id});
    }
  }

  for (const PersonRecord& person : registry.persons) {
    if (unit(random) < 0.03) {
      const platform::Date end = date_in(random, kFirstYear, kLastYear);
      registry.censoring.insert_or_assign(person.person_id, CensorDates{end, end, std::nullopt});
    }
  }

  for (const PersonRecord& person : registry.persons) {
    for (std::int32_t year = kFirstYear; year <= kLastYear; ++year) {
      if (unit(random) >= 0.83) continue;
      registry.components.find_or_create(person.person_id, year).primary_care_contacts =
          static_cast<double>(random() % 8);
    }
  }
  registry.components.price_entries([](const PersonYearSums& sums) {
    PersonYearComponents priced;
    priced.primary_care_contacts = sums.primary_care_contacts;
    priced.primary_care_cost = sums.primary_care_contacts * 150.0;
    return priced;
  });
  for (std::int32_t year = kFirstYear; year <= kLastYear; ++year) {
    registry.components.years.push_back(year);
  }
  return registry;
}

const Registry& registry() {
  static const Registry built = build_registry();
  return built;
}

// What the matching stage keeps of its panels.
struct StagePanels {
  PersonYearPanel full;
  PersonYearPanel matched;
  std::vector<PersonYearPanelRow> panel_rows;
};

StagePanels expand_stage_panels(const Registry& data) {
  StagePanels panels;
  // As the stage does: matched first, then the full cohort with room for the copies.
  panels.matched = expand_person_year_panel(expand_matched_pairs(data.persons, data.pairs),
                                            data.components.years, data.window.follow_up_years,
                                            data.censoring, data.components);
  panels.full = expand_person_year_panel(
      full_cohort_panel_persons(data.persons, data.window), data.components.years,
      data.window.follow_up_years, data.censoring, data.components, panels.matched.rows().size());
  panels.panel_rows = panels.full.take_rows();
  for (const PersonYearPanelRow& row : panels.matched.rows()) {
    panels.panel_rows.push_back(person_year_panel_row_clone(row));
  }
  return panels;
}

std::size_t heap_bytes(const std::string& text) {
  const std::string empty;
  return text.capacity() > empty.capacity() ? text.capacity() + 1 : 0;
}
std::size_t panel_person_bytes(const PersonYearPanel& panel) {
  std::size_t bytes = panel.persons().size() * sizeof(PanelPerson);
  for (const PanelPerson& person : panel.persons()) {
    bytes += heap_bytes(person.panel_id);
  }
  return bytes;
}

// A field of /proc/self/status in kilobytes ("VmHWM", "VmRSS").
double status_megabytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024;
  }
  return 0;
}

void BM_StagePanelExpansion(benchmark::State& state) {
  const Registry& data = registry();
  const double rss_before = status_megabytes("VmRSS");
  std::size_t rows = 0;
  std::size_t bytes = 0;
  double panel_rss = 0;
  for (auto _ : state) {
    StagePanels panels = expand_stage_panels(data);
    state.PauseTiming();
    rows = panels.panel_rows.size();
    // The combined list and the matched rows by themselves, as the stage returns them.
    bytes =
        (panels.panel_rows.capacity() + panels.matched.rows().size()) * sizeof(PersonYearPanelRow) +
        panel_person_bytes(panels.full) + panel_person_bytes(panels.matched);
    panel_rss = status_megabytes("VmRSS") - rss_before;
    benchmark::DoNotOptimize(panels);
    { StagePanels released = std::move(panels); }
    state.ResumeTiming();
  }
  state.counters["persons"] = static_cast<double>(data.persons.size());
  state.counters["component_entries"] = static_cast<double>(data.components.size());
  state.counters["panel_rows"] = static_cast<double>(rows);
  state.counters["bytes_per_panel_row"] = static_cast<double>(bytes) / static_cast<double>(rows);
  state.counters["panel_rss_mb"] = panel_rss;
  state.counters["peak_rss_mb"] = status_megabytes("VmHWM");
}

BENCHMARK(BM_StagePanelExpansion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();

// One matching run as the matching stage makes it: 1 million persons, 2,000
// eligible index cases, the default caliper, ratios and seed.
//
//   build/bench/pairloom_bench --benchmark_min_time=5

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <random>
#include <string>
#include <vector>

#include "analytics/matching/case_control_matching.h"
#include "config/run_config.h"
#include "data_sources/person_record.h"
#include "platform/calendar/date.h"

namespace {

constexpr int kPersons = 1'000'000;
constexpr int kCases = 2'000;
constexpr int kMunicipalities = 98;

platform::Date date(std::int64_t year, unsigned month, unsigned day) {
  return platform::Date{platform::days_from_civil(year, month, day)};
}

// A synthetic cohort: births 1930-2023, two sexes and a few unknown, 98
// municipalities, families of three. The first kCases persons born 2001-2018
// get a diagnosis within five years of birth (eligible index cases); a few
// thousand more get one later in life (exposed, not eligible).
std::vector<corvane::PersonRecord> synthetic_persons() {
  std::mt19937_64 random(20240601);
  const std::int64_t first_birth = date(1930, 1, 1).days;
  const std::int64_t last_birth = date(2023, 12, 31).days;
  const std::int64_t young_from = date(2001, 1, 1).days;
  const std::int64_t young_to = date(2018, 12, 31).days;
  auto between = [&](std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
  };
  std::vector<corvane::PersonRecord> persons(kPersons);
  int cases = 0;
  for (int i = 0; i < kPersons; ++i) {
    corvane::PersonRecord& person = persons[i];
    person.person_id = "P" + std::to_string(1'000'000 + i);
    const auto sex_draw = between(0, 99);
    person.sex = sex_draw < 49 ? "female" : sex_draw < 98 ? "male" : "unknown";
    person.municipality = std::to_string(101 + 7 * between(0, kMunicipalities - 1));
    person.region = "unknown";
    person.family_id = "F" + std::to_string(i / 3);
    const bool young_case = cases < kCases && between(0, 99) < 5;
    const platform::Date birth{young_case ? between(young_from, young_to)
                                          : between(first_birth, last_birth)};
    person.birth_date = birth;
    person.birth_year = static_cast<std::int32_t>(platform::year_of(birth));
    person.reference_date = birth;
    const bool late_exposure = !young_case && between(0, 999) < 3;
    if (young_case || late_exposure) {
      const std::int64_t offset = young_case ? between(0, 4 * 365) : between(10 * 365, 60 * 365);
      const platform::Date diagnosis{birth.days + offset};
      person.is_scd = true;
      person.first_scd_date = diagnosis;
      person.first_scd_year = static_cast<std::int32_t>(platform::year_of(diagnosis));
      person.dx_age = *person.first_scd_year - *person.birth_year;
      person.first_scd_chapter = "D57";
    }
    if (young_case) ++cases;
  }
  return persons;
}

// The process's peak resident memory so far, in MiB.
double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

void BM_MatchingRun(benchmark::State& state) {
  static const std::vector<corvane::PersonRecord> persons = synthetic_persons();
  static const double rss_with_persons = peak_rss_mib();  // before any run
  const corvane::RunConfig config = corvane::RunConfig::defaults();
  std::size_t pairs = 0, cases = 0, matched = 0;
  for (auto _ : state) {
    const auto output = corvane::run_case_control_matching(persons, config.window, config.matching,
                                                           config.models.bootstrap_seed,
                                                           config.window.primary_max_age_dx);
    pairs = output.pairs.size();
    cases = output.stratum_qc.back().total_cases;
    matched = output.matched_case_ids.size();
    benchmark::DoNotOptimize(output);
  }
  state.counters["persons"] = static_cast<double>(persons.size());
  state.counters["cases"] = static_cast<double>(cases);
  state.counters["matched_cases"] = static_cast<double>(matched);
  state.counters["pairs"] = static_cast<double>(pairs);
  // Peak memory before the first run (the persons alone) and after the runs.
  state.counters["rss_persons_mib"] = rss_with_persons;
  state.counters["rss_peak_mib"] = peak_rss_mib();
}
BENCHMARK(BM_MatchingRun)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

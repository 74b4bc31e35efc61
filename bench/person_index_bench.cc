// The person index at national scale: one million cohort persons with
// ten-digit ids. Times building the index over the person list and looking up
// every id once in a shuffled order plus as many absent ids. Reported: the
// process's peak resident memory, the person list included.
//
//   build/bench/person_index_bench

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "data_sources/person_index.h"
#include "data_sources/person_record.h"

namespace corvane {
namespace {

constexpr std::uint64_t kPersons = 1'000'000;

std::string id_of(std::uint64_t person) {
  return std::to_string((person * 2654435761u) % 9'000'000'000u + 1'000'000'000u);
}

// The person list as stage 4 leaves it: every text set.
const std::vector<PersonRecord>& cohort() {
  static const std::vector<PersonRecord> persons = [] {
    std::vector<PersonRecord> list(kPersons);
    for (std::uint64_t p = 0; p < kPersons; ++p) {
      list[p].person_id = id_of(p);
      list[p].sex = p % 2 ? "female" : "male";
      list[p].municipality = "municipality " + std::to_string(p % 98);
      list[p].region = "region " + std::to_string(p % 5);
      list[p].family_id = "family-" + id_of(p / 3);
    }
    return list;
  }();
  return persons;
}

double peak_rss_megabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  }
  return 0;
}

void BM_Build(benchmark::State& state) {
  const std::vector<PersonRecord>& persons = cohort();
  for (auto _ : state) {
    const PersonIndex index = build_person_index(persons);
    benchmark::DoNotOptimize(index.size());
  }
  state.counters["persons"] = static_cast<double>(kPersons);
  state.counters["peak_rss_mb"] = peak_rss_megabytes();
}

void BM_Find(benchmark::State& state) {
  const std::vector<PersonRecord>& persons = cohort();
  const PersonIndex index = build_person_index(persons);
  std::vector<std::string> ids;
  for (std::uint64_t p = 0; p < kPersons; ++p) ids.push_back(id_of(p));
  for (std::uint64_t p = 0; p < kPersons; ++p) ids.push_back("x" + id_of(p));  // absent
  std::shuffle(ids.begin(), ids.end(), std::mt19937_64(1));
  for (auto _ : state) {
    std::size_t found = 0;
    for (const std::string& id : ids) found += index.find(id) != nullptr;
    benchmark::DoNotOptimize(found);
  }
  state.counters["finds_per_s"] = benchmark::Counter(static_cast<double>(ids.size()),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_Build)->Name("build")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Find)->Name("find")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();

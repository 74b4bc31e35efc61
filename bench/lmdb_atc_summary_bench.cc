// Summarising a national LMDB ATC level-1 file: 1 million persons, 20 rows each
// (20 million rows over 15 years and 14 codes), persons looked up in a hash map
// as the person index does. Rows of a person lie together, as in the input files.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "analytics/auxiliary/lmdb_atc_summary.h"

namespace corvane {
namespace {

constexpr int kPersons = 1'000'000;
constexpr int kRowsPerPerson = 20;

struct Fixture {
  std::unordered_map<std::string, PersonRecord> persons;
  std::vector<LmdbAtcRow> rows;
  std::vector<std::int32_t> years;
};

const Fixture& fixture() {
  static const Fixture data = [] {
    Fixture out;
    const char* codes[] = {"A", "B", "C", "D", "G", "H", "J", "L", "M", "N", "P", "R", "S", "V"};
    std::mt19937 random(1);
    out.persons.reserve(kPersons);
    out.rows.reserve(static_cast<std::size_t>(kPersons) * kRowsPerPerson);
    for (int i = 0; i < kPersons; ++i) {
      PersonRecord person;
      person.person_id = "P" + std::to_string(i);
      person.is_scd = i % 50 == 0;
      for (int j = 0; j < kRowsPerPerson; ++j) {
        out.rows.push_back({person.person_id, codes[random() % 14],
                            static_cast<double>(random() % 10), 1, 2.5,
                            2010 + static_cast<std::int32_t>(random() % 15)});
      }
      out.persons.emplace(person.person_id, std::move(person));
    }
    // A few unknown persons and one year that is not kept.
    for (int i = 0; i < 1000; ++i) out.rows.push_back({"unknown", "A", 1, 0, 0, 2015});
    for (std::int32_t year = 2010; year < 2024; ++year) out.years.push_back(year);
    return out;
  }();
  return data;
}

void BM_SummarizeLmdbAtc(benchmark::State& state) {
  const Fixture& data = fixture();
  const auto find_person = [&](const std::string& id) -> const PersonRecord* {
    const auto at = data.persons.find(id);
    return at == data.persons.end() ? nullptr : &at->second;
  };
  for (auto _ : state) {
    LmdbAtcSummary summary = summarize_lmdb_atc_by_scd(data.rows, find_person, data.years, 12);
    benchmark::DoNotOptimize(summary);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(data.rows.size()));
}
BENCHMARK(BM_SummarizeLmdbAtc)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();

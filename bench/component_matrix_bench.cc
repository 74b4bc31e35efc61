// Component matrix accumulation at national scale: 100 million find_or_create
// calls, as the component inputs' rows make them, for one million persons over
// twelve years (about twelve million person-year entries).
//
// Input orders:
// - sorted:   rows grouped by person, as the inputs usually come, each person's
//             years in random order;
// - shuffled: every row a random person and year, the worst case.
// Rows come in record batches of 65,536 (id texts back to back, as in an Arrow
// batch), made outside the timed part. Each row adds 1 to a field of its entry,
// as an accumulator does, either one find_or_create per row (`rows`) or one
// find_or_create_batch per record batch (`batch`). `finish` times pricing, the
// year list and the year bounds: `finish/all_years` with bounds that keep every
// year (as most runs), `finish/drop_year` with a --min-year that drops one of
// the twelve years.
// Reported: calls per second, entries, heap bytes per entry (entries, lists,
// tables and id texts) and the process's peak resident memory.
//
//   build/bench/component_matrix_bench
//   /usr/bin/time -v build/bench/component_matrix_bench --benchmark_filter=sorted/batch

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/cohort_window.h"
#include "config/tariff_settings.h"
#include "data_sources/component_matrix.h"
#include "data_sources/finish_component_matrix.h"

namespace corvane {
namespace {

constexpr std::uint64_t kPersons = 1'000'000;
constexpr std::uint64_t kCalls = 100'000'000;
constexpr std::uint64_t kCallsPerPerson = kCalls / kPersons;
constexpr std::int32_t kFirstYear = 2013;
constexpr std::uint64_t kYears = 12;
constexpr std::size_t kBatchRows = 65'536;
constexpr std::size_t kIdWidth = 10;

// splitmix64: a fast, good generator for row positions.
struct Random {
  std::uint64_t state = 0x243f6a8885a308d3ULL;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // A value below `bound`, from the top 32 bits without a division.
  std::uint64_t below(std::uint64_t bound) { return ((next() >> 32) * bound) >> 32; }
};

// Ten-digit pseudonymous id of a person.
void append_id(std::string& texts, std::uint64_t person) {
  texts += std::to_string((person * 2654435761u) % 9'000'000'000u + 1'000'000'000u);
}

// One record batch: id texts back to back and the rows' views of them.
struct RowBatch {
  std::string id_texts;
  std::vector<std::string_view> ids;
  std::vector<std::int32_t> years;
};

// The rows of one input order, batch by batch.
class RowSource {
 public:
  explicit RowSource(bool sorted) : sorted_(sorted) {}

  bool next(RowBatch& batch) {
    if (produced_ == kCalls) return false;
    const std::size_t rows = std::min<std::uint64_t>(kBatchRows, kCalls - produced_);
    batch.id_texts.clear();
    batch.years.clear();
    for (std::size_t r = 0; r < rows; ++r, ++produced_) {
      const std::uint64_t person = sorted_ ? produced_ / kCallsPerPerson : random_.below(kPersons);
      append_id(batch.id_texts, person);
      batch.years.push_back(kFirstYear + static_cast<std::int32_t>(random_.below(kYears)));
    }
    batch.ids.clear();
    for (std::size_t r = 0; r < rows; ++r) {
      batch.ids.emplace_back(batch.id_texts.data() + r * kIdWidth, kIdWidth);
    }
    return true;
  }

 private:
  bool sorted_;
  Random random_;
  std::uint64_t produced_ = 0;
};

// A field of /proc/self/status in megabytes ("VmHWM", "VmRSS").
double status_megabytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024;
  }
  return 0;
}

// Accumulates every row of one order into `matrix`; with a state, only the
// matrix calls are timed.
void accumulate(benchmark::State* state, ComponentMatrix& matrix, bool sorted, bool batched) {
  RowSource source(sorted);
  RowBatch batch;
  std::vector<PersonYearSums*> entries;
  if (state) state->PauseTiming();
  while (source.next(batch)) {
    if (state) state->ResumeTiming();
    if (batched) {
      entries.resize(batch.ids.size());
      matrix.find_or_create_batch(batch.ids, batch.years, entries);
      for (PersonYearSums* entry : entries) entry->lpr_episodes += 1;
    } else {
      for (std::size_t r = 0; r < batch.ids.size(); ++r) {
        matrix.find_or_create(batch.ids[r], batch.years[r]).lpr_episodes += 1;
      }
    }
    if (state) state->PauseTiming();
  }
  if (state) state->ResumeTiming();
}

void BM_Accumulate(benchmark::State& state, bool sorted, bool batched) {
  std::optional<ComponentMatrix> kept;
  for (auto _ : state) {
    ComponentMatrix matrix;
    accumulate(&state, matrix, sorted, batched);
    kept.emplace(std::move(matrix));
  }
  state.counters["calls_per_s"] = benchmark::Counter(static_cast<double>(kCalls),
                                                     benchmark::Counter::kIsIterationInvariantRate);
  state.counters["entries"] = static_cast<double>(kept->size());
  state.counters["bytes_per_entry"] =
      static_cast<double>(kept->memory_bytes()) / static_cast<double>(kept->size());
  state.counters["peak_rss_mb"] = status_megabytes("VmHWM");
}

void BM_Finish(benchmark::State& state, std::int32_t min_year) {
  CohortWindow window;
  window.min_year = min_year;
  const TariffWeights weights = TariffSettings{}.weights;
  ComponentMatrix matrix;
  accumulate(nullptr, matrix, /*sorted=*/true, /*batched=*/true);
  for (auto _ : state) {
    if (!finish_component_matrix(matrix, window, weights)) state.SkipWithError("finish failed");
  }
  state.SetLabel(prepared_component_matrix_message(matrix));
  state.counters["peak_rss_mb"] = status_megabytes("VmHWM");
}

BENCHMARK_CAPTURE(BM_Accumulate, sorted_rows, true, false)
    ->Name("sorted/rows")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Accumulate, sorted_batch, true, true)
    ->Name("sorted/batch")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Accumulate, shuffled_batch, false, true)
    ->Name("shuffled/batch")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Accumulate, shuffled_rows, false, false)
    ->Name("shuffled/rows")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Finish, all_years, kFirstYear)
    ->Name("finish/all_years")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Finish, drop_year, kFirstYear + 1)
    ->Name("finish/drop_year")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();

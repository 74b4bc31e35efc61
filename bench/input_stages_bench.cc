// Stages 3 to 5 on a generated input folder at national scale:
//   tools/generate-cohort --out /tmp/corvane-input-stages-1m --persons 1000000 --seed 1
// (bench/input-stages generates it when missing and runs this beside the program).
//
// Reported per benchmark: rows per second (items_per_second) over the rows the
// stage reads. `input_stages` runs stages 3, 4, the person index and 5 once,
// keeps every result, and reports the process's peak resident memory at that
// point (it runs first, so nothing else has raised it) and the component
// matrix's heap bytes per person-year entry.
//
//   CORVANE_INPUT_STAGES_DIR=DIR build-release/bench/input_stages_bench

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "config/run_config.h"
#include "data_sources/arrow_component_inputs.h"
#include "data_sources/arrow_input.h"
#include "data_sources/build_person_dimension.h"
#include "data_sources/load_and_prepare_components.h"
#include "data_sources/load_core_cohort_data.h"
#include "data_sources/person_index.h"
#include "data_sources/primary_care_usage.h"
#include "platform/csv/csv_reader.h"

namespace corvane {
namespace {

std::filesystem::path input_dir() {
  const char* dir = std::getenv("CORVANE_INPUT_STAGES_DIR");
  return dir != nullptr ? dir : "/tmp/corvane-input-stages-1m";
}

bool have_input(benchmark::State& state) {
  if (std::filesystem::exists(input_dir() / "cohort_base.arrow")) return true;
  state.SkipWithError(("no input folder " + input_dir().string() +
                       ": run bench/input-stages or tools/generate-cohort first")
                          .c_str());
  return false;
}

// The stage with the default settings on the bench's input folder.
Result<ComponentMatrix> load_components() {
  const RunConfig defaults = RunConfig::defaults();
  return load_and_prepare_components(input_dir(), defaults.window, defaults.tariffs.weights);
}

std::int64_t arrow_rows(const std::string& name) {
  const auto file = open_arrow_file(input_dir() / name);
  if (!file) return 0;
  std::int64_t rows = 0;
  (void)file->for_each_batch(
      [&](const ArrowBatch& batch) { rows += static_cast<std::int64_t>(batch.row_count()); });
  return rows;
}

std::int64_t csv_records(const std::string& name) {
  auto reader = platform::CsvReader::open(input_dir() / name);
  if (!reader) return 0;
  std::int64_t records = -1;  // the header is no record
  while (true) {
    const auto more = reader->read_record();
    if (!more || !*more) break;
    ++records;
  }
  return std::max<std::int64_t>(records, 0);
}

const char* const kArrowInputs[] = {"lpr_cost_placeholder.arrow", "lmdb_usage.arrow",
                                    "lmdb_cost_placeholder.arrow", "hospital_drugs_usage.arrow"};

Status accumulate_arrow_input(int index, ComponentMatrix& matrix) {
  const auto path = input_dir() / kArrowInputs[index];
  switch (index) {
    case 0:
      return accumulate_lpr_cost_placeholder(path, matrix);
    case 1:
      return accumulate_lmdb_usage(path, matrix);
    case 2:
      return accumulate_lmdb_cost_placeholder(path, matrix);
    default:
      return accumulate_hospital_drugs_usage(path, matrix);
  }
}

std::int64_t arrow_component_rows() {
  static const std::int64_t rows = [] {
    std::int64_t sum = 0;
    for (const char* name : kArrowInputs) sum += arrow_rows(name);
    return sum;
  }();
  return rows;
}

std::int64_t primary_care_records() {
  static const std::int64_t records = csv_records("primary_care_usage.csv");
  return records;
}

void fail_on(benchmark::State& state, const PipelineError& error) {
  state.SkipWithError(pipeline_error_display_fmt(error).c_str());
}

// A stage's result is freed outside the timing: the pipeline keeps it to the
// end of the run, and freeing a gigabyte is no part of the stage.
template <typename T>
void release_untimed(benchmark::State& state, T& result) {
  state.PauseTiming();
  result = T{};
  state.ResumeTiming();
}

double peak_resident_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_InputStages(benchmark::State& state) {
  if (!have_input(state)) return;
  for (auto _ : state) {
    const auto core =
        load_core_cohort_data(input_dir() / "cohort_base.arrow", input_dir() / "scd_results.arrow");
    if (!core) return fail_on(state, core.error());
    const std::vector<PersonRecord> persons = build_person_dimension(*core);
    const PersonIndex index = build_person_index(persons);
    const auto matrix = load_components();
    if (!matrix) return fail_on(state, matrix.error());
    state.counters["persons"] = static_cast<double>(persons.size());
    state.counters["entries"] = static_cast<double>(matrix->size());
    state.counters["bytes_per_entry"] =
        static_cast<double>(matrix->memory_bytes()) / static_cast<double>(matrix->size());
    state.counters["matrix_mib"] = static_cast<double>(matrix->memory_bytes()) / (1 << 20);
    state.counters["peak_rss_mib"] = peak_resident_mib();
  }
}
BENCHMARK(BM_InputStages)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LoadCoreCohortData(benchmark::State& state) {
  if (!have_input(state)) return;
  std::int64_t rows = 0;
  for (auto _ : state) {
    auto core =
        load_core_cohort_data(input_dir() / "cohort_base.arrow", input_dir() / "scd_results.arrow");
    if (!core) return fail_on(state, core.error());
    rows = static_cast<std::int64_t>(core->cohort_base.size() + core->scd_results.size());
    release_untimed(state, *core);
  }
  state.SetItemsProcessed(rows * static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_LoadCoreCohortData)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BuildPersonDimension(benchmark::State& state) {
  if (!have_input(state)) return;
  const auto core =
      load_core_cohort_data(input_dir() / "cohort_base.arrow", input_dir() / "scd_results.arrow");
  if (!core) return fail_on(state, core.error());
  for (auto _ : state) {
    std::vector<PersonRecord> persons = build_person_dimension(*core);
    benchmark::DoNotOptimize(persons.data());
    release_untimed(state, persons);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(core->cohort_base.size()) *
                          static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_BuildPersonDimension)->Unit(benchmark::kMillisecond)->Iterations(3);

// The four Arrow component inputs one after another into one matrix, as stage 5
// reads them.
void BM_ArrowComponentInputs(benchmark::State& state) {
  if (!have_input(state)) return;
  for (auto _ : state) {
    ComponentMatrix matrix;
    for (int input = 0; input < 4; ++input) {
      if (const Status status = accumulate_arrow_input(input, matrix); !status) {
        return fail_on(state, status.error());
      }
    }
    state.counters["entries"] = static_cast<double>(matrix.size());
    release_untimed(state, matrix);
  }
  state.SetItemsProcessed(arrow_component_rows() * static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ArrowComponentInputs)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same inputs added into a matrix that already holds their person-years:
// reading, the key test, the lookup and the sums, without the cost of growing
// the matrix (first touch of about 150 bytes per new person-year).
void BM_ArrowComponentInputsIntoFilledMatrix(benchmark::State& state) {
  if (!have_input(state)) return;
  ComponentMatrix matrix;
  for (int input = 0; input < 4; ++input) {
    if (const Status status = accumulate_arrow_input(input, matrix); !status) {
      return fail_on(state, status.error());
    }
  }
  for (auto _ : state) {
    for (int input = 0; input < 4; ++input) {
      if (const Status status = accumulate_arrow_input(input, matrix); !status) {
        return fail_on(state, status.error());
      }
    }
  }
  state.SetItemsProcessed(arrow_component_rows() * static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ArrowComponentInputsIntoFilledMatrix)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PrimaryCareCsv(benchmark::State& state) {
  if (!have_input(state)) return;
  const auto path = input_dir() / "primary_care_usage.csv";
  for (auto _ : state) {
    ComponentMatrix matrix;
    if (const Status status = accumulate_primary_care_usage(path, matrix); !status) {
      return fail_on(state, status.error());
    }
    state.counters["entries"] = static_cast<double>(matrix.size());
    release_untimed(state, matrix);
  }
  state.SetItemsProcessed(primary_care_records() * static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_PrimaryCareCsv)->Unit(benchmark::kMillisecond)->Iterations(3);

// The file cut into runs that range(0) threads parse beside the adding thread,
// which adds them into a matrix (range(1) 1) or drops them (0: reading alone).
void BM_PrimaryCareCsvInRuns(benchmark::State& state) {
  if (!have_input(state)) return;
  const auto path = input_dir() / "primary_care_usage.csv";
  const bool add = state.range(1) != 0;
  for (auto _ : state) {
    ComponentMatrix matrix;
    Status status;
    {
      PrimaryCareUsageFeed feed(path);
      std::vector<std::jthread> readers;
      for (std::int64_t i = 0; i < state.range(0); ++i) {
        readers.emplace_back([&feed] { feed.read_ahead(true); });
      }
      status = feed.add_to(add ? &matrix : nullptr);
    }
    if (!status) return fail_on(state, status.error());
    state.counters["entries"] = static_cast<double>(matrix.size());
    release_untimed(state, matrix);
  }
  state.SetItemsProcessed(primary_care_records() * static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_PrimaryCareCsvInRuns)
    ->ArgsProduct({{0, 1, 3, 7}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The whole stage: the five inputs, pricing, years and bounds.
void BM_LoadAndPrepareComponents(benchmark::State& state) {
  if (!have_input(state)) return;
  for (auto _ : state) {
    auto matrix = load_components();
    if (!matrix) return fail_on(state, matrix.error());
    state.counters["entries"] = static_cast<double>(matrix->size());
    state.counters["bytes_per_entry"] =
        static_cast<double>(matrix->memory_bytes()) / static_cast<double>(matrix->size());
    release_untimed(state, *matrix);
  }
  state.SetItemsProcessed((arrow_component_rows() + primary_care_records()) *
                          static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_LoadAndPrepareComponents)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();

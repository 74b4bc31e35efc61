// The component matrix on the key stream of real component inputs: the
// (person_id, year) keys of the four Arrow component inputs of a generated
// national-scale folder, read into memory first (untimed), then fed batch by
// batch to find_or_create_batch in input order, as stage 5 does, and the
// matrix finished (pricing, years, bounds that keep every year). Only the
// matrix is timed, not the Arrow reading: this is the matrix's share of stage 5.
//
//   bench/national-scale --persons 1000000     # makes the folder once
//   build/bench/component_matrix_inputs_bench   # CORVANE_BENCH_INPUT=DIR for another folder

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/cohort_window.h"
#include "config/tariff_settings.h"
#include "data_sources/arrow_input.h"
#include "data_sources/component_matrix.h"
#include "data_sources/finish_component_matrix.h"

namespace corvane {
namespace {

// The keyed rows of one record batch: id texts back to back and their views.
struct KeyBatch {
  std::string id_texts;
  std::vector<std::string_view> ids;
  std::vector<std::int32_t> years;
};

std::filesystem::path input_folder() {
  const char* folder = std::getenv("CORVANE_BENCH_INPUT");
  return folder ? folder : "/tmp/corvane-national-p1000000-s1";
}

// Every keyed row of the four Arrow component inputs, in stage order, or an
// error text.
std::pair<std::vector<KeyBatch>, std::string> read_keys() {
  std::vector<KeyBatch> batches;
  for (const char* name : {"lpr_cost_placeholder.arrow", "lmdb_usage.arrow",
                           "lmdb_cost_placeholder.arrow", "hospital_drugs_usage.arrow"}) {
    auto file = open_arrow_file(input_folder() / name);
    if (!file) return {{}, file.error().text()};
    const auto person_id = find_column(file->schema(), "person_id");
    const auto year = find_column(file->schema(), "year");
    const Status read = file->for_each_batch([&](const ArrowBatch& batch) {
      const platform::ArrowColumn* id_cells = column_at(batch, person_id);
      const platform::ArrowColumn* year_cells = column_at(batch, year);
      const auto ids = id_cells ? id_cells->utf8() : std::nullopt;
      const auto years = year_cells ? year_cells->int32() : std::nullopt;
      if (!ids || !years) return;
      KeyBatch& keys = batches.emplace_back();
      std::vector<std::size_t> sizes;
      for (std::size_t row = 0; row < batch.row_count(); ++row) {
        const auto id = ids->cell(row);
        const auto row_year = years->cell(row);
        if (!id || !row_year) continue;
        keys.id_texts.append(*id);
        sizes.push_back(id->size());
        keys.years.push_back(*row_year);
      }
      std::size_t at = 0;
      for (const std::size_t size : sizes) {
        keys.ids.emplace_back(keys.id_texts.data() + at, size);
        at += size;
      }
    });
    if (!read) return {{}, read.error().text()};
  }
  return {std::move(batches), ""};
}

void BM_Inputs(benchmark::State& state, bool finish) {
  static const auto [batches, failure] = read_keys();
  if (!failure.empty()) {
    state.SkipWithError(failure.c_str());
    return;
  }
  std::size_t rows = 0;
  for (const KeyBatch& keys : batches) rows += keys.ids.size();
  const CohortWindow window;
  const TariffWeights weights = TariffSettings{}.weights;
  std::vector<PersonYearSums*> entries;
  std::size_t entry_count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      ComponentMatrix matrix;
      state.ResumeTiming();
      for (const KeyBatch& keys : batches) {
        entries.resize(keys.ids.size());
        matrix.find_or_create_batch(keys.ids, keys.years, entries);
        for (PersonYearSums* entry : entries) entry->lpr_episodes += 1;
      }
      if (finish && !finish_component_matrix(matrix, window, weights))
        state.SkipWithError("finish failed");
      state.PauseTiming();
      entry_count = matrix.size();
    }  // freeing the matrix is not timed
    state.ResumeTiming();
  }
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["entries"] = static_cast<double>(entry_count);
}

BENCHMARK_CAPTURE(BM_Inputs, fill, false)
    ->Name("inputs/fill")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Inputs, fill_and_finish, true)
    ->Name("inputs/fill_and_finish")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();

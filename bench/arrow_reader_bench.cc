// Throughput of the Arrow reader beside a plain sequential read of the same file.
//
//   node tools/arrow-fixtures/write-bench-file.js        # 10 million rows into /tmp
//   build/bench/arrow_reader_bench
//
// The file is taken from CORVANE_ARROW_BENCH_FILE, else
// /tmp/corvane-arrow-bench.arrow. Each benchmark reads the whole file per
// iteration; compare their bytes_per_second (or times).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data_sources/arrow_input.h"
#include "platform/arrow_ipc/arrow_file_reader.h"

namespace {

// The environment variable wins whenever it is set, and it is read afresh at every call, so the
// existence check, each open and the size in report all use the same path as long as the
// environment is unchanged.
std::string bench_file() {
  const char* path = std::getenv("CORVANE_ARROW_BENCH_FILE");
  return path != nullptr ? path : "/tmp/corvane-arrow-bench.arrow";
}

// On false the benchmark is already marked skipped, and each caller returns at once, so no
// iteration runs and report is never reached.
bool have_file(benchmark::State& state) {
  if (std::filesystem::exists(bench_file())) return true;
  state.SkipWithError(
      ("no " + bench_file() + ": run node tools/arrow-fixtures/write-bench-file.js first").c_str());
  return false;
}

// Totals are per-iteration amounts times iterations; e.g. a 400,000,000-byte file over 5
// iterations reports 2,000,000,000 bytes, and 10,000,000 rows gives 50,000,000 items.
void report(benchmark::State& state, std::uint64_t rows) {
  // The size is taken after the timed loop, so the file must still exist then.
  const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(bench_file()));
  state.SetBytesProcessed(bytes * static_cast<std::int64_t>(state.iterations()));
  state.SetItemsProcessed(static_cast<std::int64_t>(rows) *
                          static_cast<std::int64_t>(state.iterations()));
}

// The floor: read() the file front to back in 1 MiB pieces and fold its words.
void BM_PlainSequentialRead(benchmark::State& state) {
  if (!have_file(state)) return;
  // 131,072 words of 8 bytes each is 1,048,576 bytes, the 1 MiB piece.
  std::vector<std::uint64_t> buffer(1 << 17);
  for (auto _ : state) {
    const int fd = ::open(bench_file().c_str(), O_RDONLY);
    std::uint64_t fold = 0;
    for (;;) {
      // The length is in bytes, hence the word count times 8.
      const ssize_t got = ::read(fd, buffer.data(), buffer.size() * 8);
      // Zero at end of file and negative on error both end the pass.
      if (got <= 0) break;
      // Only whole 8-byte words of each read are folded; a remainder shorter than a word is not.
      for (std::size_t i = 0; i < static_cast<std::size_t>(got) / 8; ++i) fold ^= buffer[i];
    }
    ::close(fd);
    // Keeps the XOR loop from being removed, as fold is otherwise never used.
    benchmark::DoNotOptimize(fold);
  }
  // No row count for the floor, so its items total is zero.
  report(state, 0);
}
BENCHMARK(BM_PlainSequentialRead)->Unit(benchmark::kMillisecond);

// Per-column totals give each read loop an observable result; rows is the row count of one pass,
// which report scales by iterations.
struct Sums {
  std::int64_t years = 0;
  double costs = 0;
  std::uint64_t dispenses = 0;
  std::uint64_t id_bytes = 0;
  std::uint64_t rows = 0;
};

// The reader with typed column views, as a stage reader's hot loop would use them.
void BM_ReaderTypedColumns(benchmark::State& state) {
  if (!have_file(state)) return;
  Sums sums;
  for (auto _ : state) {
    // Reset each iteration so that after the loop rows holds one pass, not a sum over passes.
    sums = Sums();
    auto reader = platform::ArrowFileReader::open(bench_file());
    if (!reader) {
      state.SkipWithError(reader.error().message.c_str());
      return;
    }
    for (std::size_t b = 0; b < reader->batch_count(); ++b) {
      auto batch = reader->read_batch(b);
      if (!batch) {
        state.SkipWithError(batch.error().message.c_str());
        return;
      }
      // Columns are taken by position, so the file's first four columns must be text, int32,
      // float64 and uint32 in that order.
      const auto ids = batch->column(0).utf8();
      const auto years = batch->column(1).int32();
      const auto costs = batch->column(2).float64();
      const auto dispenses = batch->column(3).uint32();
      for (std::size_t row = 0; row < batch->row_count(); ++row) {
        // Ids, years and dispenses are dereferenced directly, so rows need values there; only cost
        // turns a missing value into 0.0.
        sums.id_bytes += ids->cell(row)->size();
        sums.years += *years->cell(row);
        sums.costs += costs->cell(row).value_or(0.0);
        sums.dispenses += *dispenses->cell(row);
      }
      sums.rows += batch->row_count();
    }
    benchmark::DoNotOptimize(sums);
  }
  report(state, sums.rows);
}
BENCHMARK(BM_ReaderTypedColumns)->Unit(benchmark::kMillisecond);

// The program's own API: open_arrow_file, for_each_batch and the column handles
// behind numeric_cell and string_cell.
void BM_ReaderCellReaders(benchmark::State& state) {
  if (!have_file(state)) return;
  Sums sums;
  for (auto _ : state) {
    sums = Sums();
    auto file = corvane::open_arrow_file(bench_file());
    if (!file) {
      state.SkipWithError("open failed");
      return;
    }
    const auto& schema = file->schema();
    // Columns are found by name here, so this path does not depend on column order in the file.
    const auto id_column = corvane::find_column(schema, "person_id");
    const auto year_column = corvane::find_column(schema, "year");
    const auto cost_column = corvane::find_column(schema, "cost");
    const auto dispense_column = corvane::find_column(schema, "dispenses");
    // The callback runs once per batch and writes the outer sums through the reference capture.
    const auto status = file->for_each_batch([&](const corvane::ArrowBatch& batch) {
      const corvane::StringColumn ids(batch, id_column);
      const corvane::NumericColumn years(batch, year_column);
      const corvane::NumericColumn costs(batch, cost_column);
      const corvane::NumericColumn dispenses(batch, dispense_column);
      // Per-row additions go to a local total that is added to sums once per batch.
      Sums batch_sums;
      for (std::size_t row = 0; row < batch.row_count(); ++row) {
        batch_sums.id_bytes += ids(row)->size();
        batch_sums.years += static_cast<std::int64_t>(*years(row));
        batch_sums.costs += costs(row).value_or(0.0);
        batch_sums.dispenses += static_cast<std::uint64_t>(*dispenses(row));
      }
      sums.id_bytes += batch_sums.id_bytes;
      sums.years += batch_sums.years;
      sums.costs += batch_sums.costs;
      sums.dispenses += batch_sums.dispenses;
      sums.rows += batch.row_count();
    });
    // A failed batch or read ends the benchmark marked skipped, before DoNotOptimize and report.
    if (!status) {
      state.SkipWithError("batch failed");
      return;
    }
    benchmark::DoNotOptimize(sums);
  }
  report(state, sums.rows);
}
BENCHMARK(BM_ReaderCellReaders)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Reading a censoring-sized table of a million records as CSV and as JSON into
// text rows.
//   build/bench/table_reader_bench

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "data_sources/table_reader.h"

namespace {

// Each benchmark reads the same sample size, so rows counted across iterations turn into a per-row
// rate in the report.
constexpr int kRows = 1'000'000;

// The process id in the name keeps two runs at once from writing to the same temporary file; the
// extension is passed with its dot, as ".csv".
std::filesystem::path sample_path(const char* extension) {
  return std::filesystem::temp_directory_path() /
         ("table_reader_bench_" + std::to_string(::getpid()) + extension);
}

// Gives year 2000 to 2022, month 01 to 09 and day 10 to 19; for i = 12 this is "2012-04-12", since
// 12 % 23 = 12, 1 + 12 % 9 = 4 and 12 % 10 = 2.
std::string date_text(int i) {
  return std::to_string(2000 + i % 23) + "-0" + std::to_string(1 + i % 9) + "-1" +
         std::to_string(i % 10);
}

const std::filesystem::path& csv_file() {
  // The static lambda writes the file on the first call only, so later calls, the one in main
  // among them, get the same path without writing again.
  static const std::filesystem::path path = [] {
    const auto file = sample_path(".csv");
    std::ofstream out(file, std::ios::binary);
    out << "person_id,last_emigration,last_event_date,last_event_type\n";
    for (int i = 0; i < kRows; ++i) {
      // Row i = 0 reads "P1000000,2000-01-10,2003-04-13,emigration".
      out << 'P' << 1000000 + i << ',' << date_text(i) << ',' << date_text(i + 3)
          << ",emigration\n";
    }
    return file;
  }();
  return path;
}

const std::filesystem::path& json_file() {
  static const std::filesystem::path path = [] {
    const auto file = sample_path(".json");
    std::ofstream out(file, std::ios::binary);
    out << "[\n";
    for (int i = 0; i < kRows; ++i) {
      // Only rows after the first get a leading comma, so the array has none trailing and stays
      // valid JSON.
      out << (i ? ",\n" : "") << R"(  {"person_id": "P)" << 1000000 + i
          << R"(", "last_emigration": ")" << date_text(i) << R"(", "last_event_date": ")"
          << date_text(i + 3) << R"(", "last_event_type": "emigration", "n_migrations": 1})";
    }
    out << "\n]\n";
    return file;
  }();
  return path;
}

// Exactly one of the two paths is set by each caller, which picks the CSV or the JSON reader.
void read(benchmark::State& state, const std::optional<std::filesystem::path>& csv,
          const std::optional<std::filesystem::path>& json) {
  std::int64_t rows = 0;
  for (auto _ : state) {
    auto table = corvane::read_table_csv_or_json(csv, json);
    if (!table) {
      state.SkipWithError("read failed");
      return;
    }
    rows += static_cast<std::int64_t>(table->size());
  }
  // Rows summed over all iterations give items per second in the report.
  state.SetItemsProcessed(rows);
}

void BM_CsvTable(benchmark::State& state) { read(state, csv_file(), std::nullopt); }
BENCHMARK(BM_CsvTable)->Unit(benchmark::kMillisecond);

void BM_JsonTable(benchmark::State& state) { read(state, std::nullopt, json_file()); }
BENCHMARK(BM_JsonTable)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Runs after every benchmark so the temporary files outlive all reads and are deleted before
  // exit.
  std::filesystem::remove(csv_file());
  std::filesystem::remove(json_file());
  return 0;
}

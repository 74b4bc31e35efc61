// Writing a large numeric/text table: 10 million rows of a 10-column row type, to a
// real file and to /dev/null (formatting and buffering alone).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <ranges>
#include <string>
#include <tuple>
#include <vector>

#include "tables/write_csv_table.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

struct BenchRow {
  std::string cohort_type;
  std::int32_t year = 0;
  std::string group;
  std::uint64_t persons = 0;
  std::uint64_t person_years = 0;
  double total_cost = 0;
  double mean_cost = 0;
  double share_of_total = 0;
  // Both bounds stay empty on every fourth row (i % 4 == 0), so the writer meets missing values.
  std::optional<double> ci_low;
  std::optional<double> ci_high;

  // Names each of the ten columns and points at its member, in the order listed.
  static constexpr auto columns = std::make_tuple(
      column("cohort_type", &BenchRow::cohort_type), column("year", &BenchRow::year),
      column("group", &BenchRow::group), column("persons", &BenchRow::persons),
      column("person_years", &BenchRow::person_years), column("total_cost", &BenchRow::total_cost),
      column("mean_cost", &BenchRow::mean_cost),
      column("share_of_total", &BenchRow::share_of_total), column("ci_low", &BenchRow::ci_low),
      column("ci_high", &BenchRow::ci_high));
};

constexpr std::size_t kRows = 10'000'000;
// The pool of 1,000,000 rows is cycled ten times to make the 10,000,000 written rows.
constexpr std::size_t kDistinctRows = 1'000'000;  // cycled, to keep memory small

const std::vector<BenchRow>& distinct_rows() {
  // Built once with a fixed seed, so every run writes the same table.
  static const std::vector<BenchRow> rows = [] {
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> cost(0, 500000);
    std::vector<BenchRow> out(kDistinctRows);
    for (std::size_t i = 0; i < out.size(); ++i) {
      BenchRow& row = out[i];
      row.cohort_type = i % 2 ? "matched" : "full";
      row.year = 2000 + static_cast<std::int32_t>(i % 25);
      row.group = i % 3 ? "non_scd" : "scd";
      row.persons = random() % 1000000;
      row.person_years = random() % 10000000;
      row.total_cost = cost(random);
      // Dividing by persons + 1 keeps a zero persons value from dividing by zero.
      row.mean_cost = row.total_cost / static_cast<double>(row.persons + 1);
      // A rounded cost over the range's upper bound, so the share lies between 0 and 1.
      row.share_of_total = std::round(cost(random)) / 500000.0;
      if (i % 4) row.ci_low = row.mean_cost * 0.9;
      if (i % 4) row.ci_high = row.mean_cost * 1.1;
    }
    return out;
  }();
  return rows;
}

// A lazy view of references, with no copies: index i maps to pool row i % 1,000,000, e.g.
// 2,500,000 to 500,000.
auto all_rows() {
  const auto& rows = distinct_rows();
  return std::views::iota(std::size_t{0}, kRows) |
         std::views::transform(
             [&rows](std::size_t i) -> const BenchRow& { return rows[i % rows.size()]; });
}

// Size of the table file, from the run that writes a real file.
std::uintmax_t table_bytes = 0;

void write_table(benchmark::State& state, const fs::path& dir) {
  const auto rows = all_rows();
  // The directory is opened once and its descriptor reused by every write, then closed after the
  // loop.
  const OpenFolder folder{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), dir};
  for (auto _ : state) {
    const auto status = write_csv_table(folder, "bench_table", rows);
    if (!status) state.SkipWithError(pipeline_error_display_fmt(status.error()).c_str());
  }
  ::close(folder.fd);
  const fs::path file = dir / "bench_table.csv";
  // is_regular_file follows a symlink, so a link to /dev/null does not update the size and the
  // earlier file run's value stays.
  if (fs::is_regular_file(file)) table_bytes = fs::file_size(file);
  const auto bytes = table_bytes;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
  // With no size known, only items are reported.
  if (bytes > 0) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  }
}

fs::path make_temp_dir() {
  std::string pattern = (fs::temp_directory_path() / "corvane_bench_XXXXXX").string();
  // mkdtemp fills in the X's in place; on failure an empty path is returned.
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

void BM_WriteCsvTableToFile(benchmark::State& state) {
  // Builds the row pool before any timed iteration.
  distinct_rows();
  const fs::path dir = make_temp_dir();
  write_table(state, dir);
  fs::remove_all(dir);
}

void BM_WriteCsvTableToDevNull(benchmark::State& state) {
  distinct_rows();
  const fs::path dir = make_temp_dir();
  // The table's file name is a symlink to /dev/null, which write_table then finds in the
  // directory.
  fs::create_symlink("/dev/null", dir / "bench_table.csv");
  write_table(state, dir);  // bytes as measured by the file run before it
  fs::remove_all(dir);
}

// The file run is registered first so that its size is known when the /dev/null run reports bytes;
// both run exactly three iterations.
BENCHMARK(BM_WriteCsvTableToFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteCsvTableToDevNull)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();

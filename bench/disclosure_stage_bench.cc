// The disclosure stage on a prepared output folder: every CSV table in it read,
// tested and copied into a fresh safe-export folder.
//   DISCLOSURE_BENCH_OUTPUT=DIR build-release/bench/disclosure_stage_bench
//   build-release/bench/disclosure_stage_bench --write-table PATH MEGABYTES
// Without DISCLOSURE_BENCH_OUTPUT a folder with one generated table of ten columns
// (three count-like) of about 64 MB is used; --write-table writes such a table of
// the given size and exits. bench/disclosure-stage prepares the full-size folder
// (a 1 M-person run plus a 1 GB table) and times this binary, and compares the
// peak memory of the stage on one table of 1 MB and one of 1 GB.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "disclosure_control/apply_disclosure_controls.h"

namespace {

namespace fs = std::filesystem;

// About `bytes` of a table: ten columns, of which persons, deaths and n_positive
// are count-like, with small counts now and then.
void write_sample_table(const fs::path& path, std::uint64_t bytes) {
  std::ofstream out(path, std::ios::binary);
  out << "region,year,persons,total_cost,mean_cost,deaths,share,label,n_positive,ratio\n";
  std::uint64_t state = 88172645463325252ULL;
  const auto next = [&] {  // xorshift64: fast and the same every time
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::uint64_t written = 0;
  std::string line;
  while (written < bytes) {
    const std::uint64_t r = next();
    line = "region_" + std::to_string(r % 97) + "," + std::to_string(2000 + r % 24) + "," +
           std::to_string(r % 1000) + "," + std::to_string(r % 1000003) + ".25," +
           std::to_string(r % 5003) + ".5," + std::to_string((r >> 20) % 40) + ",0.0" +
           std::to_string(r % 97) + ",\"cohort, " + std::to_string(r % 7) + "\"," +
           std::to_string((r >> 30) % 12) + "," + std::to_string((r >> 40) % 1000) + "e-3\n";
    out << line;
    written += line.size();
  }
}

fs::path output_folder() {
  if (const char* given = std::getenv("DISCLOSURE_BENCH_OUTPUT")) return given;
  static const fs::path folder = [] {
    const fs::path dir =
        fs::temp_directory_path() / ("disclosure_stage_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    write_sample_table(dir / "foreign.csv", std::uint64_t{64} << 20);
    return dir;
  }();
  return folder;
}

std::uint64_t table_bytes(const fs::path& folder) {
  std::uint64_t bytes = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".csv") bytes += entry.file_size();
  }
  return bytes;
}

void BM_DisclosureStage(benchmark::State& state) {
  const corvane::FolderSettings folders = corvane::FolderSettings::for_input(
      ".", output_folder(),
      fs::temp_directory_path() / ("disclosure_stage_bench_safe_" + std::to_string(::getpid())));
  const corvane::DisclosureSettings disclosure;  // minimum cell 5
  // Last iteration's report is scanned in the next one; remove it for equal work.
  fs::remove(folders.output_dir / "disclosure_download_check.csv");
  const std::uint64_t bytes = table_bytes(folders.output_dir);

  std::uint64_t masked = 0;
  for (auto _ : state) {
    auto rows = corvane::apply_disclosure_controls(folders, disclosure);
    if (!rows) {
      state.SkipWithError("the stage failed");
      break;
    }
    masked = 0;
    for (const auto& row : *rows) masked += row.masked_cells;
    state.PauseTiming();
    fs::remove(folders.output_dir / "disclosure_download_check.csv");
    state.ResumeTiming();
  }
  fs::remove_all(folders.safe_export_dir);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
  state.counters["table_mb"] = static_cast<double>(bytes) / 1e6;
  state.counters["masked_cells"] = static_cast<double>(masked);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_DisclosureStage)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--write-table") {
    write_sample_table(argv[2], std::stoull(argv[3]) << 20);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

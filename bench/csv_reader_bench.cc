// Throughput of the CSV record reader on a primary-care-like file, beside a
// plain sequential read of the same file.
//   build/bench/csv_reader_bench --benchmark_counters_tabular=true

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/csv/csv_reader.h"

namespace {

// Data records only; the header line comes on top, so a full file has 2,000,001 lines.
constexpr std::int64_t kRecords = 2'000'000;

// person_id,year,contacts,services with a few quoted and empty fields.
const std::filesystem::path& sample_file() {
  // The file is written once per process, on first use, under a name carrying the process id;
  // every benchmark shares it and main removes it.
  static const std::filesystem::path path = [] {
    const auto file = std::filesystem::temp_directory_path() /
                      ("csv_reader_bench_" + std::to_string(::getpid()) + ".csv");
    std::ofstream out(file, std::ios::binary);
    out << "person_id,year,contacts,services\n";
    std::uint64_t state = 12345;
    for (std::int64_t i = 0; i < kRecords; ++i) {
      // A 64-bit linear congruential step; the top five bits then give contacts from 0 to 31.
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      const unsigned contacts = static_cast<unsigned>(state >> 59);
      // Eight records per person with years 2005 to 2012; e.g. i = 9 gives P1000001 and 2006.
      // About one record in seven has services empty.
      out << "P" << (1000000 + i / 8) << ',' << 2005 + i % 8 << ',' << contacts << ','
          << ((state >> 40) % 7 == 0 ? std::string() : std::to_string(contacts * 3)) << '\n';
    }
    return file;
  }();
  return path;
}

void BM_CsvRecords(benchmark::State& state) {
  std::int64_t records = 0;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    auto reader = platform::CsvReader::open(sample_file());
    if (!reader) state.SkipWithError("cannot open");
    std::uint64_t fields = 0;
    while (true) {
      auto more = reader->read_record();
      // Stops when the result is an error or reports no further record.
      if (!more || !*more) break;
      // Folds the field count and first field's length into a value so parsing cannot be dropped.
      fields += reader->fields().size() + reader->fields()[0].size();
      ++records;
    }
    benchmark::DoNotOptimize(fields);
    // Records and bytes are totals over all iterations, matching what SetItemsProcessed and
    // SetBytesProcessed expect.
    bytes += static_cast<std::int64_t>(std::filesystem::file_size(sample_file()));
  }
  state.SetItemsProcessed(records);
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_CsvRecords)->Unit(benchmark::kMillisecond);

// The floor: read() the file in the reader's block size and count line feeds.
void BM_PlainRead(benchmark::State& state) {
  // Same block size as the reader, so both read the file in equal pieces.
  std::vector<char> buffer(platform::CsvReader::kDefaultBlockSize);
  std::int64_t lines = 0;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    const int fd = ::open(sample_file().c_str(), O_RDONLY);
    ssize_t got;
    while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) {
      for (ssize_t i = 0; i < got; ++i) lines += buffer[i] == '\n';
      bytes += got;
    }
    ::close(fd);
  }
  state.SetItemsProcessed(lines);
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

}  // namespace

// A hand-written main so the shared sample file is removed after all benchmarks have run.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(sample_file());
  return 0;
}

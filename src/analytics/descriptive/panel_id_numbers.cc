#include "analytics/descriptive/panel_id_numbers.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "common/parallel_first_touch.h"
#include "data_sources/id_index_table.h"

namespace corvane {
namespace {

// Rows one thread scans at a time for the starts of runs.
constexpr std::size_t kRowsPerBlock = std::size_t{1} << 16;

// Texts are spread over this many tables by their hashes' top bits, each
// filled by one thread. A fixed number: the numbers do not depend on it anyway.
constexpr std::uint32_t kPartitionBits = 6;
constexpr std::uint32_t kPartitions = std::uint32_t{1} << kPartitionBits;

std::uint32_t partition_of(std::uint32_t hash) { return hash >> (32 - kPartitionBits); }

// The position of the first row of every run of rows of one panel person, in
// row order, followed by the row count.
std::vector<std::size_t> run_starts_of(const std::vector<PersonYearPanelRow>& rows) {
  const auto starts_run = [&](std::size_t i) {
    return i == 0 || rows[i].panel_person != rows[i - 1].panel_person;
  };
  const std::size_t block_count = (rows.size() + kRowsPerBlock - 1) / kRowsPerBlock;
  const auto signed_block_count = static_cast<std::ptrdiff_t>(block_count);
  std::vector<std::size_t> block_starts(block_count + 1, 0);
#pragma omp parallel for schedule(static) default(none) \
    shared(rows, block_starts, signed_block_count, starts_run)
  for (std::ptrdiff_t b = 0; b < signed_block_count; ++b) {
    const std::size_t begin = static_cast<std::size_t>(b) * kRowsPerBlock;
    const std::size_t end = std::min(rows.size(), begin + kRowsPerBlock);
    std::size_t runs = 0;
    for (std::size_t i = begin; i < end; ++i) runs += starts_run(i) ? 1 : 0;
    block_starts[static_cast<std::size_t>(b) + 1] = runs;
  }
  for (std::size_t b = 0; b < block_count; ++b) block_starts[b + 1] += block_starts[b];
  std::vector<std::size_t> run_starts(block_starts.back() + 1);
  run_starts.back() = rows.size();
#pragma omp parallel for schedule(static) default(none) \
    shared(rows, block_starts, run_starts, signed_block_count, starts_run)
  for (std::ptrdiff_t b = 0; b < signed_block_count; ++b) {
    const std::size_t begin = static_cast<std::size_t>(b) * kRowsPerBlock;
    const std::size_t end = std::min(rows.size(), begin + kRowsPerBlock);
    std::size_t run = block_starts[static_cast<std::size_t>(b)];
    for (std::size_t i = begin; i < end; ++i) {
      if (starts_run(i)) run_starts[run++] = i;
    }
  }
  return run_starts;
}

}  // namespace

PanelIdNumbers::PanelIdNumbers(const std::vector<PersonYearPanelRow>& rows) {
  // A panel person's rows are consecutive, so a text is looked up once per run
  // of rows of the same person, not once per row. A run's number is the index
  // of the first run with its text: equal texts share it, and numbers grow in
  // order of first appearance.
  const std::vector<std::size_t> run_starts = run_starts_of(rows);
  const std::size_t run_count = run_starts.size() - 1;
  if (run_count >= kNoIndex) throw std::length_error("panel id numbers: too many panel ids");
  const auto signed_run_count = static_cast<std::ptrdiff_t>(run_count);
  const auto text_of = [&](std::size_t run) -> std::string_view {
    return rows[run_starts[run]].panel_id();
  };

  std::vector<std::uint32_t> hashes(run_count);
#pragma omp parallel for schedule(static) default(none) shared(hashes, signed_run_count, text_of)
  for (std::ptrdiff_t run = 0; run < signed_run_count; ++run) {
    hashes[static_cast<std::size_t>(run)] = hash_id_text(text_of(static_cast<std::size_t>(run)));
  }

  // The runs of every partition, in run order.
  std::vector<std::size_t> partition_starts(kPartitions + 1, 0);
  for (const std::uint32_t hash : hashes) ++partition_starts[partition_of(hash) + 1];
  for (std::uint32_t p = 0; p < kPartitions; ++p) partition_starts[p + 1] += partition_starts[p];
  std::vector<std::uint32_t> runs_by_partition(run_count);
  {
    std::vector<std::size_t> next(partition_starts.begin(), partition_starts.end() - 1);
    for (std::size_t run = 0; run < run_count; ++run) {
      runs_by_partition[next[partition_of(hashes[run])]++] = static_cast<std::uint32_t>(run);
    }
  }

  std::vector<PanelIdNumber> run_numbers(run_count);
  std::size_t distinct = 0;
#pragma omp parallel for schedule(dynamic) default(none) reduction(+ : distinct) \
    shared(partition_starts, runs_by_partition, hashes, run_numbers, text_of)
  for (std::uint32_t p = 0; p < kPartitions; ++p) {
    IndexTable by_text;
    by_text.reserve(partition_starts[p + 1] - partition_starts[p]);
    for (std::size_t at = partition_starts[p]; at < partition_starts[p + 1]; ++at) {
      const std::uint32_t run = runs_by_partition[at];
      const std::string_view text = text_of(run);
      const auto [number, added] = by_text.find_or_insert(
          hashes[run], run,
          [&](std::uint32_t known) { return same_id_text(text_of(known), text); });
      run_numbers[run] = number;
      distinct += added ? 1 : 0;
    }
  }
  distinct_count_ = distinct;

  row_numbers_ = vector_touched_in_parallel<PanelIdNumber>(rows.size());
#pragma omp parallel for schedule(static) default(none) \
    shared(run_starts, run_numbers, signed_run_count)
  for (std::ptrdiff_t run = 0; run < signed_run_count; ++run) {
    const auto at = static_cast<std::size_t>(run);
    std::fill(row_numbers_.begin() + static_cast<std::ptrdiff_t>(run_starts[at]),
              row_numbers_.begin() + static_cast<std::ptrdiff_t>(run_starts[at + 1]),
              run_numbers[at]);
  }
}

std::uint64_t count_distinct(std::span<PanelIdNumber> numbers) {
  if (!std::is_sorted(numbers.begin(), numbers.end())) std::sort(numbers.begin(), numbers.end());
  return static_cast<std::uint64_t>(
      std::distance(numbers.begin(), std::unique(numbers.begin(), numbers.end())));
}

}  // namespace corvane

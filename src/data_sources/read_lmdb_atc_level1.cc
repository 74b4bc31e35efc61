#include "data_sources/read_lmdb_atc_level1.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <utility>

#include "common/internal_fault.h"
#include "common/openmp_threads.h"
#include "data_sources/arrow_input.h"
#include "data_sources/input_files.h"
#include "data_sources/input_warnings.h"

namespace corvane {
namespace {

// Rows are turned into views in blocks of this many, a block on one thread.
constexpr std::size_t kBlockRows = 2048;
// A run passed to the sink holds the views of at least this many rows (fewer at
// the end of a window), 32 MiB of views: every run costs the threads of the
// reader and of the sink a few waits for each other, which a busy machine
// stretches, so runs are long; and their memory stays the same whatever the
// length of the file.
constexpr std::size_t kRunRows = std::size_t{1} << 19;
// Fewer rows are turned into views on the calling thread: waking the team costs more.
constexpr std::size_t kParallelRowsFrom = 2048;

struct Columns {
  std::optional<std::size_t> person_id;
  std::optional<std::size_t> year;
  std::optional<std::size_t> atc_code;
  std::optional<std::size_t> dispenses;
  std::optional<std::size_t> packages;
  std::optional<std::size_t> volume;
};

// Positions in the input's list of columns, to count skipped rows against.
struct BlamedColumns {
  std::size_t person_id = 0;
  std::size_t year = 0;
  std::size_t atc_code = 0;
};

// The cells of one batch. Ids, years and dispense counts are taken only from
// their exact storage; a batch whose ids or years are stored otherwise gives no
// row and skips none.
class BatchCells {
 public:
  BatchCells(const ArrowBatch& batch, const Columns& columns)
      : codes_(batch, columns.atc_code),
        packages_(batch, columns.packages),
        volumes_(batch, columns.volume) {
    if (const platform::ArrowColumn* cells = column_at(batch, columns.person_id)) {
      ids_ = cells->utf8();
    }
    if (const platform::ArrowColumn* cells = column_at(batch, columns.year)) {
      years_ = cells->int32();
    }
    if (const platform::ArrowColumn* cells = column_at(batch, columns.dispenses)) {
      counts_ = cells->uint32();
    }
  }

  // For the rows [begin, end) in order: usable(view) for a usable row,
  // skipped(column) with the column to blame for any other.
  template <typename Usable, typename Skipped>
  void for_each_row(std::size_t begin, std::size_t end, const BlamedColumns& blamed,
                    Usable&& usable, Skipped&& skipped) const {
    if (!ids_ || !years_) return;
    for (std::size_t row = begin; row < end; ++row) {
      const auto id = ids_->cell(row);
      const auto year = years_->cell(row);
      if (!id || !year) {
        skipped(!id ? blamed.person_id : blamed.year);
        continue;
      }
      const auto code = codes_(row);
      if (!code) {
        skipped(blamed.atc_code);
        continue;
      }
      const auto count = counts_ ? counts_->cell(row) : std::nullopt;
      usable(LmdbAtcRowView{*id, *code, static_cast<double>(count.value_or(0)),
                            packages_(row).value_or(0.0), volumes_(row).value_or(0.0), *year});
    }
  }

 private:
  std::optional<platform::Utf8Column> ids_;
  std::optional<platform::Int32Column> years_;
  std::optional<platform::UInt32Column> counts_;
  StringColumn codes_;
  NumericColumn packages_;
  NumericColumn volumes_;
};

// A run of rows of one batch, turned into views on one thread.
struct RowBlock {
  const ArrowBatch* batch = nullptr;
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t first_view = 0;  // where the block's first usable row goes
  InputRowTally skipped;       // the block's rows that are not usable, by the column to blame
};

// Batches [first, first + count) of `file`, read on all threads.
std::vector<Result<ArrowBatch>> read_batches(const ArrowFile& file, std::size_t first,
                                             std::size_t count) {
  std::vector<Result<ArrowBatch>> batches(count);
  const auto last = static_cast<std::ptrdiff_t>(count);
#pragma omp parallel for schedule(dynamic) default(none) \
    shared(file, first, last, batches) if (last > 1)
  for (std::ptrdiff_t k = 0; k < last; ++k) {
    try {
      batches[static_cast<std::size_t>(k)] = file.read_batch(first + static_cast<std::size_t>(k));
    } catch (...) {
      fault_for_current_exception();  // an exception must not leave the loop
    }
  }
  return batches;
}

// Turns the rows of `blocks` into views on all threads, in order, and passes
// them to `sink` at once. The skipped rows are added to `tally`.
void pass_run(std::span<RowBlock> blocks, const Columns& columns, const BlamedColumns& blamed,
              InputRowTally& tally, std::vector<LmdbAtcRowView>& views,
              const LmdbAtcRowsSink& sink) {
  const auto block_count = static_cast<std::ptrdiff_t>(blocks.size());
  std::size_t rows = 0;
  for (const RowBlock& block : blocks) rows += block.end - block.begin;
  const bool parallel = rows >= kParallelRowsFrom;
  // Counted first, so that each block then writes its views straight to their place.
#pragma omp parallel for schedule(dynamic) default(none) \
    shared(block_count, blocks, columns, blamed) if (parallel)
  for (std::ptrdiff_t b = 0; b < block_count; ++b) {
    try {
      RowBlock& block = blocks[static_cast<std::size_t>(b)];
      std::size_t usable = 0;
      BatchCells(*block.batch, columns)
          .for_each_row(
              block.begin, block.end, blamed, [&](const LmdbAtcRowView&) { ++usable; },
              [&](std::size_t column) { block.skipped.skip(column); });
      block.first_view = usable;  // the block's count until the sum below
    } catch (...) {
      fault_for_current_exception();
    }
  }
  std::size_t total = 0;
  for (RowBlock& block : blocks) {
    total += std::exchange(block.first_view, total);
    tally += block.skipped;
  }
  views.resize(total);
  LmdbAtcRowView* const out = views.data();
#pragma omp parallel for schedule(dynamic) default(none) \
    shared(block_count, blocks, columns, blamed, out) if (parallel)
  for (std::ptrdiff_t b = 0; b < block_count; ++b) {
    // Nothing here allocates.
    const RowBlock& block = blocks[static_cast<std::size_t>(b)];
    LmdbAtcRowView* at = out + block.first_view;
    BatchCells(*block.batch, columns)
        .for_each_row(
            block.begin, block.end, blamed, [&](const LmdbAtcRowView& view) { *at++ = view; },
            [](std::size_t) {});
  }
  if (total > 0) sink(std::span<const LmdbAtcRowView>(views));
}

}  // namespace

Status read_lmdb_atc_level1_rows(const std::optional<std::filesystem::path>& path,
                                 const LmdbAtcRowsSink& sink) {
  if (!path) return {};
  CORVANE_ASSIGN_OR_RETURN(const ArrowFile file, open_arrow_file(*path));
  const ArrowSchema& schema = file.schema();
  const Columns columns{find_column(schema, "person_id"), find_column(schema, "year"),
                        find_column(schema, "atc_code"),  find_column(schema, "dispenses"),
                        find_column(schema, "packages"),  find_column(schema, "volume")};
  if (!columns.person_id || !columns.year || !columns.atc_code || !columns.dispenses) {
    return fail(PipelineError::arrow(
        fmt::format("{} missing required columns", input_files::kLmdbAtcLevel1)));
  }

  const InputFile& input = input_file(input_files::kLmdbAtcLevel1);
  const BlamedColumns blamed{input_column_index(input, "person_id"),
                             input_column_index(input, "year"),
                             input_column_index(input, "atc_code")};
  InputRowTally tally;
  std::vector<LmdbAtcRowView> views;
  std::vector<RowBlock> blocks;
  // A window of as many batches as there are threads is read at once and freed
  // once its rows were passed on.
  const auto window = static_cast<std::size_t>(std::max(1, openmp_max_threads()));
  for (std::size_t first = 0; first < file.batch_count(); first += window) {
    std::vector<Result<ArrowBatch>> batches =
        read_batches(file, first, std::min(window, file.batch_count() - first));
    // The rows of the batches before the first unreadable one are passed on
    // before its error, as reading one batch after another does.
    std::size_t readable = 0;
    while (readable < batches.size() && batches[readable]) ++readable;
    blocks.clear();
    for (std::size_t k = 0; k < readable; ++k) {
      const ArrowBatch& batch = *batches[k];
      tally.rows += batch.row_count();
      for (std::size_t begin = 0; begin < batch.row_count(); begin += kBlockRows) {
        blocks.push_back(
            RowBlock{&batch, begin, std::min(batch.row_count(), begin + kBlockRows), 0, {}});
      }
    }
    for (std::size_t start = 0; start < blocks.size();) {
      std::size_t end = start;
      std::size_t rows = 0;
      while (end < blocks.size() && rows < kRunRows) {
        rows += blocks[end].end - blocks[end].begin;
        ++end;
      }
      pass_run(std::span(blocks).subspan(start, end - start), columns, blamed, tally, views, sink);
      start = end;
    }
    if (readable < batches.size()) return fail(std::move(batches[readable].error()));
  }
  warn_arrow_columns(input.name, input, schema, tally);
  return {};
}

Result<std::vector<LmdbAtcRow>> read_lmdb_atc_level1(
    const std::optional<std::filesystem::path>& path) {
  std::vector<LmdbAtcRow> rows;
  CORVANE_TRY(read_lmdb_atc_level1_rows(path, [&](std::span<const LmdbAtcRowView> run) {
    for (const LmdbAtcRowView& row : run) {
      rows.push_back(LmdbAtcRow{std::string(row.person_id), std::string(row.atc_code),
                                row.dispenses, row.packages, row.volume, row.year});
    }
  }));
  return rows;
}

}  // namespace corvane

// Stage 3: reads "cohort_base.arrow" and "scd_results.arrow".
#include "data_sources/load_core_cohort_data.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

#include "common/internal_fault.h"
#include "common/logging.h"
#include "common/number_text.h"
#include "common/parallel_first_touch.h"
#include "data_sources/arrow_input.h"
#include "data_sources/input_files.h"
#include "data_sources/input_warnings.h"

namespace corvane {
namespace {

// Sex codes: only an Int32 column carries them.
class SexCodes {
 public:
  SexCodes(const ArrowBatch& batch, std::optional<std::size_t> column) {
    if (const platform::ArrowColumn* cells = column_at(batch, column)) codes_ = cells->int32();
  }
  std::optional<std::int32_t> operator()(std::size_t row) const {
    if (!codes_) return std::nullopt;
    return codes_->cell(row);
  }

 private:
  std::optional<platform::Int32Column> codes_;
};

// Exposure flags: a Boolean column gives its flag, a 32- or 64-bit integer
// column "not 0"; anything else, and a null cell, is false.
class ExposureFlags {
 public:
  ExposureFlags(const ArrowBatch& batch, std::optional<std::size_t> column) {
    const platform::ArrowColumn* cells = column_at(batch, column);
    if (cells == nullptr) return;
    flags_ = cells->boolean();
    int32_ = cells->int32();
    int64_ = cells->int64();
  }
  bool operator()(std::size_t row) const {
    if (flags_) return flags_->cell(row).value_or(false);
    if (int32_) return int32_->cell(row).value_or(0) != 0;
    if (int64_) return int64_->cell(row).value_or(0) != 0;
    return false;
  }

 private:
  std::optional<platform::BoolColumn> flags_;
  std::optional<platform::Int32Column> int32_;
  std::optional<platform::Int64Column> int64_;
};

// Rows are converted in blocks of this many; a batch longer than a block is
// shared out among threads too.
constexpr std::size_t kBlockRows = 1024;

// Every batch of `file`, read on all threads. The error is that of the first
// unreadable batch in file order, as reading them one by one gives.
[[nodiscard]] Result<std::vector<ArrowBatch>> read_all_batches(const ArrowFile& file) {
  const auto count = static_cast<std::ptrdiff_t>(file.batch_count());
  std::vector<Result<ArrowBatch>> read(static_cast<std::size_t>(count));
#pragma omp parallel for schedule(dynamic) default(none) shared(count, read, file)
  for (std::ptrdiff_t index = 0; index < count; ++index) {
    try {
      read[static_cast<std::size_t>(index)] = file.read_batch(static_cast<std::size_t>(index));
    } catch (...) {
      fault_for_current_exception();  // an exception must not leave the loop
    }
  }
  std::vector<ArrowBatch> batches;
  batches.reserve(read.size());
  for (Result<ArrowBatch>& batch : read) {
    if (!batch) return fail(std::move(batch.error()));
    batches.push_back(std::move(*batch));
  }
  return batches;
}

// A run of rows of one batch.
struct RowBlock {
  std::size_t batch = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t first_kept = 0;  // where the block's first kept row goes
  InputRowTally skipped;       // the block's rows that were not kept, by the column to blame
};

std::vector<RowBlock> row_blocks(const std::vector<ArrowBatch>& batches) {
  std::vector<RowBlock> blocks;
  for (std::size_t batch = 0; batch < batches.size(); ++batch) {
    const std::size_t rows = batches[batch].row_count();
    for (std::size_t begin = 0; begin < rows; begin += kBlockRows) {
      blocks.push_back(RowBlock{batch, begin, std::min(rows, begin + kBlockRows), 0, {}});
    }
  }
  return blocks;
}

// The kept rows of all batches in file order. `make_cells(batch)` resolves a
// batch's columns; `cells.kept(row)` says whether a row is kept and
// `cells.row(row)` converts it; `cells.blamed(row)` names the listed column
// for which a row was not kept, added to `tally`. The kept rows of each block are
// counted first, so that every block then writes its rows straight to their place.
template <typename MakeCells>
auto kept_rows(const std::vector<ArrowBatch>& batches, const MakeCells& make_cells,
               InputRowTally& tally) {
  using Row = decltype(make_cells(std::declval<const ArrowBatch&>()).row(0));
  std::vector<RowBlock> blocks = row_blocks(batches);
  const auto block_count = static_cast<std::ptrdiff_t>(blocks.size());
#pragma omp parallel for schedule(dynamic) default(none) \
    shared(block_count, blocks, batches, make_cells)
  for (std::ptrdiff_t b = 0; b < block_count; ++b) {
    RowBlock& block = blocks[static_cast<std::size_t>(b)];
    const auto cells = make_cells(batches[block.batch]);
    std::size_t kept = 0;
    for (std::size_t row = block.begin; row < block.end; ++row) {
      if (cells.kept(row)) {
        ++kept;
      } else {
        block.skipped.skip(cells.blamed(row));
      }
    }
    block.first_kept = kept;  // the block's count until the sum below
  }
  std::size_t total = 0;
  for (RowBlock& block : blocks) {
    total += std::exchange(block.first_kept, total);
    tally.rows += block.end - block.begin;
    tally += block.skipped;
  }

  std::vector<Row> rows = vector_touched_in_parallel<Row>(total);
#pragma omp parallel for schedule(dynamic) default(none) \
    shared(block_count, blocks, batches, make_cells, rows)
  for (std::ptrdiff_t b = 0; b < block_count; ++b) {
    const RowBlock& block = blocks[static_cast<std::size_t>(b)];
    const auto cells = make_cells(batches[block.batch]);
    std::size_t at = block.first_kept;
    for (std::size_t row = block.begin; row < block.end; ++row) {
      if (cells.kept(row)) rows[at++] = cells.row(row);
    }
  }
  return rows;
}

// The listed columns to blame for a row not kept.
std::size_t listed_column(std::string_view file, std::string_view column) {
  return input_column_index(input_file(file), column);
}

// The columns of "cohort_base.arrow" the stage reads.
struct CohortColumns {
  std::optional<std::size_t> person_id, reference_date, birth_date, municipality, region, family_id,
      sex;
};

// The cells of one cohort batch. A row needs an id and a reference date.
class CohortCells {
 public:
  CohortCells(const ArrowBatch& batch, const CohortColumns& columns)
      : ids_(batch, columns.person_id),
        references_(batch, columns.reference_date),
        births_(batch, columns.birth_date),
        municipalities_(batch, columns.municipality),
        regions_(batch, columns.region),
        families_(batch, columns.family_id),
        sex_codes_(batch, columns.sex) {}

  bool kept(std::size_t row) const { return ids_(row) && references_(row); }
  std::size_t blamed(std::size_t row) const {
    return listed_column(input_files::kCohortBase, ids_(row) ? "reference_date" : "person_id");
  }
  CohortBaseRow row(std::size_t row) const {
    return CohortBaseRow{*ids_(row),      municipalities_(row), regions_(row), families_(row),
                         sex_codes_(row), *references_(row),    births_(row)};
  }

 private:
  StringColumn ids_;
  DateColumn references_;
  DateColumn births_;
  StringColumn municipalities_;
  StringColumn regions_;
  StringColumn families_;
  SexCodes sex_codes_;
};

// The columns of "scd_results.arrow" the stage reads.
struct ScdColumns {
  std::optional<std::size_t> person_id, is_scd, first_scd_date, first_scd_chapter;
};

// The cells of one exposure batch. A row needs an id.
class ScdCells {
 public:
  ScdCells(const ArrowBatch& batch, const ScdColumns& columns)
      : ids_(batch, columns.person_id),
        dates_(batch, columns.first_scd_date),
        chapters_(batch, columns.first_scd_chapter),
        flags_(batch, columns.is_scd) {}

  bool kept(std::size_t row) const { return ids_(row).has_value(); }
  std::size_t blamed(std::size_t) const {
    return listed_column(input_files::kScdResults, "person_id");
  }
  ScdResultRow row(std::size_t row) const {
    return ScdResultRow{*ids_(row), chapters_(row), dates_(row), flags_(row)};
  }

 private:
  StringColumn ids_;
  DateColumn dates_;
  StringColumn chapters_;
  ExposureFlags flags_;
};

// The rows of a file and the batches they point into.
template <typename Row>
struct FileRows {
  std::vector<Row> rows;
  std::vector<ArrowBatch> batches;
};

[[nodiscard]] Result<FileRows<CohortBaseRow>> read_cohort_base(const std::filesystem::path& path) {
  CORVANE_ASSIGN_OR_RETURN(const ArrowFile file, open_arrow_file(path));
  const ArrowSchema& schema = file.schema();
  CohortColumns columns;
  columns.person_id = find_column(schema, "person_id");
  if (!columns.person_id) {
    return fail(
        PipelineError::arrow(fmt::format("{} missing person_id", input_files::kCohortBase)));
  }
  columns.reference_date = find_column(schema, "reference_date");
  if (!columns.reference_date) {
    return fail(
        PipelineError::arrow(fmt::format("{} missing reference_date", input_files::kCohortBase)));
  }
  columns.sex = find_column(schema, "sex");
  columns.birth_date = find_column(schema, "birth_date");
  columns.municipality = find_column(schema, "municipality");
  columns.region = find_column(schema, "region");
  columns.family_id = find_column(schema, "family_id");

  FileRows<CohortBaseRow> out;
  CORVANE_ASSIGN_OR_RETURN(out.batches, read_all_batches(file));
  InputRowTally tally;
  out.rows = kept_rows(
      out.batches, [&](const ArrowBatch& batch) { return CohortCells(batch, columns); }, tally);
  warn_arrow_columns(input_files::kCohortBase, input_file(input_files::kCohortBase), schema, tally);
  return out;
}

[[nodiscard]] Result<FileRows<ScdResultRow>> read_scd_results(const std::filesystem::path& path) {
  CORVANE_ASSIGN_OR_RETURN(const ArrowFile file, open_arrow_file(path));
  const ArrowSchema& schema = file.schema();
  ScdColumns columns;
  columns.person_id = find_column(schema, "person_id");
  if (!columns.person_id) {
    return fail(
        PipelineError::arrow(fmt::format("{} missing person_id", input_files::kScdResults)));
  }
  columns.is_scd = find_column(schema, "is_scd");
  if (!columns.is_scd)
    return fail(PipelineError::arrow(fmt::format("{} missing is_scd", input_files::kScdResults)));
  columns.first_scd_date = find_column(schema, "first_scd_date");
  columns.first_scd_chapter = find_column(schema, "first_scd_chapter");

  FileRows<ScdResultRow> out;
  CORVANE_ASSIGN_OR_RETURN(out.batches, read_all_batches(file));
  InputRowTally tally;
  out.rows = kept_rows(
      out.batches, [&](const ArrowBatch& batch) { return ScdCells(batch, columns); }, tally);
  warn_arrow_columns(input_files::kScdResults, input_file(input_files::kScdResults), schema, tally);
  return out;
}

}  // namespace

Result<CoreCohortData> load_core_cohort_data(const std::filesystem::path& cohort_base,
                                             const std::filesystem::path& scd_results) {
  CORVANE_ASSIGN_OR_RETURN(FileRows<CohortBaseRow> cohort, read_cohort_base(cohort_base));
  CORVANE_ASSIGN_OR_RETURN(FileRows<ScdResultRow> exposures, read_scd_results(scd_results));
  CoreCohortData data;
  data.cohort_base = std::move(cohort.rows);
  data.scd_results = std::move(exposures.rows);
  data.batches = std::move(cohort.batches);
  data.batches.insert(data.batches.end(), std::make_move_iterator(exposures.batches.begin()),
                      std::make_move_iterator(exposures.batches.end()));
  log_info(fmt::format("loaded core cohort inputs: cohort_base_rows={} scd_rows={}",
                       format_count_with_thousands_separators(data.cohort_base.size()),
                       format_count_with_thousands_separators(data.scd_results.size())));
  return data;
}

}  // namespace corvane

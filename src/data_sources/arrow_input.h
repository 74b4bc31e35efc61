#pragma once
// Arrow IPC inputs: opening a file, its record batches in file order, column lookup
// and the cell readers that every Arrow reader of the program uses.
//
// The cell readers never fail: a cell they cannot read (absent column, column of
// another storage, null cell, row past the end) gives no value. Which storages each
// accepts:
//   numeric: Float64, Int32 (also Date32), Int64 (also Timestamp), UInt32
//   date:    Int32 (also Date32), as days from 1970-01-01
//   string:  Utf8 (32-bit offsets)
//
// Lifetime: a batch holds the bytes it was read into; the texts it gives stay
// valid while the batch lives.

#include <cstddef>
#include <filesystem>
#include <future>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/pipeline_error.h"
#include "platform/arrow_ipc/arrow_file_reader.h"
#include "platform/calendar/date.h"

namespace corvane {

using ArrowSchema = platform::ArrowSchema;
using ArrowBatch = platform::ArrowRecordBatch;

class ArrowFile {
 public:
  ArrowFile(std::filesystem::path path, platform::ArrowFileReader reader)
      : path_(std::move(path)), reader_(std::move(reader)) {}

  const std::filesystem::path& path() const { return path_; }
  const ArrowSchema& schema() const { return reader_.schema(); }
  std::size_t batch_count() const { return reader_.batch_count(); }

  // Batch `index` (< batch_count()), or Arrow "{path}: {reason}" when it cannot be read.
  [[nodiscard]] Result<ArrowBatch> read_batch(std::size_t index) const;
  // read_batch(index) on a thread of its own, or already done on this one when
  // no thread can be started.
  std::future<Result<ArrowBatch>> read_batch_ahead(std::size_t index) const;

  // Calls visit(const ArrowBatch&) for every batch in file order. Stops at the first
  // unreadable batch (Arrow "{path}: {reason}") or, when visit returns a Status, at
  // its first error. Each batch is freed once visited. The next batch is read on a
  // thread of its own while one is visited, so a visit spread over all threads
  // does not wait for the file; it is only read, and dropped when the visit stops.
  template <typename Visit>
  [[nodiscard]] Status for_each_batch(Visit&& visit) const {
    if (batch_count() == 0) return {};
    Result<ArrowBatch> batch = read_batch(0);
    for (std::size_t index = 0; index < batch_count(); ++index) {
      if (!batch) return fail(std::move(batch.error()));
      const ArrowBatch current = std::move(*batch);
      std::future<Result<ArrowBatch>> next;
      if (index + 1 < batch_count()) next = read_batch_ahead(index + 1);
      if constexpr (std::is_same_v<std::invoke_result_t<Visit&, const ArrowBatch&>, Status>) {
        if (auto status = visit(current); !status) return status;
      } else {
        visit(current);
      }
      if (next.valid()) batch = next.get();
    }
    return {};
  }

 private:
  std::filesystem::path path_;
  platform::ArrowFileReader reader_;
};

// Io with the system's error when the file cannot be opened (a folder too); Arrow
// "{path}: {reason}" when it is not a readable Arrow IPC file.
[[nodiscard]] Result<ArrowFile> open_arrow_file(const std::filesystem::path& path);

// The first field named exactly `name` (case-sensitive); none when there is none.
std::optional<std::size_t> find_column(const ArrowSchema& schema, std::string_view name);

// Column handles, resolved once per batch for loops over its rows. Built from an
// optional column position (none: every cell gives no value).
class NumericColumn {
 public:
  NumericColumn(const ArrowBatch& batch, std::optional<std::size_t> column);
  // The cell as a double; a 64-bit integer above 2^53 rounds to the nearest double.
  // Always inlined: in a loop over rows the switch then costs next to nothing.
  [[gnu::always_inline]] std::optional<double> operator()(std::size_t row) const {
    switch (storage_) {
      case platform::ArrowStorage::kFloat64:
        return float64_->cell(row);
      case platform::ArrowStorage::kInt32:
        return as_double(int32_->cell(row));
      case platform::ArrowStorage::kInt64:
        return as_double(int64_->cell(row));
      case platform::ArrowStorage::kUInt32:
        return as_double(uint32_->cell(row));
      default:
        return std::nullopt;
    }
  }

 private:
  template <typename T>
  static std::optional<double> as_double(std::optional<T> value) {
    if (!value) return std::nullopt;
    return static_cast<double>(*value);
  }
  // Exactly one view is set, the one of storage_; kOther for none.
  platform::ArrowStorage storage_ = platform::ArrowStorage::kOther;
  std::optional<platform::Float64Column> float64_;
  std::optional<platform::Int32Column> int32_;
  std::optional<platform::Int64Column> int64_;
  std::optional<platform::UInt32Column> uint32_;
};

class DateColumn {
 public:
  DateColumn(const ArrowBatch& batch, std::optional<std::size_t> column);
  // The date that many days after 1970-01-01; none outside the supported years.
  std::optional<platform::Date> operator()(std::size_t row) const {
    if (!days_) return std::nullopt;
    const auto days = days_->cell(row);
    if (!days) return std::nullopt;
    return platform::date_from_days(*days);
  }

 private:
  std::optional<platform::Int32Column> days_;
};

class StringColumn {
 public:
  StringColumn(const ArrowBatch& batch, std::optional<std::size_t> column);
  // A view of the text in the file; an empty text stays an empty text.
  std::optional<std::string_view> operator()(std::size_t row) const {
    if (!texts_) return std::nullopt;
    return texts_->cell(row);
  }

 private:
  std::optional<platform::Utf8Column> texts_;
};

// The column at `column` when it exists; for the readers that accept one exact
// storage (e.g. only Int32 years), combine with the typed views of ArrowColumn.
const platform::ArrowColumn* column_at(const ArrowBatch& batch, std::optional<std::size_t> column);

std::optional<double> numeric_cell(const ArrowBatch& batch, std::optional<std::size_t> column,
                                   std::size_t row);
std::optional<platform::Date> date_cell(const ArrowBatch& batch, std::optional<std::size_t> column,
                                        std::size_t row);
std::optional<std::string_view> string_cell(const ArrowBatch& batch,
                                            std::optional<std::size_t> column, std::size_t row);

}  // namespace corvane

#pragma once
// One record batch: a column per schema field, in schema order, all of one length.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/arrow_ipc/arrow_column.h"

namespace platform {

class ArrowRecordBatch {
 public:
  ArrowRecordBatch() = default;
  explicit ArrowRecordBatch(std::vector<ArrowColumn> columns) : columns_(std::move(columns)) {}

  // A batch read from a file keeps the bytes its columns point into; moving the
  // batch keeps them where they are. (Batches over bytes in memory hold none.)
  ArrowRecordBatch(ArrowRecordBatch&&) noexcept = default;
  ArrowRecordBatch& operator=(ArrowRecordBatch&&) noexcept = default;
  ArrowRecordBatch(const ArrowRecordBatch&) = delete;
  ArrowRecordBatch& operator=(const ArrowRecordBatch&) = delete;
  ~ArrowRecordBatch() = default;

  void hold(std::unique_ptr<std::uint64_t[]> storage) { storage_ = std::move(storage); }

  // The length of the first column; 0 for a batch without columns.
  std::size_t row_count() const { return columns_.empty() ? 0 : columns_.front().length(); }
  std::size_t column_count() const { return columns_.size(); }
  // `index` < column_count().
  const ArrowColumn& column(std::size_t index) const { return columns_[index]; }
  std::span<const ArrowColumn> columns() const { return columns_; }

 private:
  std::vector<ArrowColumn> columns_;
  std::unique_ptr<std::uint64_t[]> storage_;
};

}  // namespace platform

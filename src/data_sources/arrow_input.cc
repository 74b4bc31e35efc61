/*
 * Opens an Arrow IPC file with the platform reader and turns its failures into pipeline errors
 * that carry the path. It reads batches on the calling thread or ahead on a thread of their own.
 * It also turns optional column positions into typed cell readers. Each column handle looks up its
 * column once and keeps the typed view that matches the column's storage; the single-cell helpers
 * build a new handle on every call.
 */
#include "data_sources/arrow_input.h"

#include <fmt/format.h>

#include <system_error>

namespace corvane {

Result<ArrowFile> open_arrow_file(const std::filesystem::path& path) {
  auto reader = platform::ArrowFileReader::open(path);
  if (!reader) {
    const platform::ArrowError& error = reader.error();
    if (error.kind == platform::ArrowError::Kind::kIo) {
      // When the reader refused the file, the error keeps the reader's message along with the
      // system error; otherwise it is built from the system error number alone.
      IoError io = error.refusal ? IoError::from_reader(error.os_error, error.message)
                                 : IoError::from_errno(error.os_error);
      return fail(PipelineError::io(std::move(io)).with_path(path));
    }
    return fail(PipelineError::arrow(fmt::format("{}: {}", path.string(), error.message)));
  }
  return ArrowFile(path, std::move(*reader));
}

Result<ArrowBatch> ArrowFile::read_batch(std::size_t index) const {
  auto batch = reader_.read_batch(index);
  if (!batch) {
    return fail(PipelineError::arrow(fmt::format("{}: {}", path_.string(), batch.error().message)));
  }
  return std::move(*batch);
}

std::future<Result<ArrowBatch>> ArrowFile::read_batch_ahead(std::size_t index) const {
  try {
    // The task captures `this`, so the ArrowFile must outlive the returned future.
    return std::async(std::launch::async, [this, index] { return read_batch(index); });
  } catch (const std::system_error&) {
    std::promise<Result<ArrowBatch>> done;
    done.set_value(read_batch(index));
    return done.get_future();
  }
}

std::optional<std::size_t> find_column(const ArrowSchema& schema, std::string_view name) {
  for (std::size_t i = 0; i < schema.fields.size(); ++i) {
    if (schema.fields[i].name == name) return i;
  }
  return std::nullopt;
}

const platform::ArrowColumn* column_at(const ArrowBatch& batch, std::optional<std::size_t> column) {
  // An absent position, or one past the batch's last column, gives null, so every handle built on
  // it yields no value.
  if (!column || *column >= batch.column_count()) return nullptr;
  return &batch.column(*column);
}

NumericColumn::NumericColumn(const ArrowBatch& batch, std::optional<std::size_t> column) {
  const auto* found = column_at(batch, column);
  if (found == nullptr) return;
  float64_ = found->float64();
  int32_ = found->int32();
  int64_ = found->int64();
  uint32_ = found->uint32();
  // storage_ stays kOther unless the column gave a typed view, so a column of any other storage
  // reads as no value.
  if (float64_ || int32_ || int64_ || uint32_) storage_ = found->storage();
}

DateColumn::DateColumn(const ArrowBatch& batch, std::optional<std::size_t> column) {
  if (const auto* found = column_at(batch, column)) days_ = found->int32();
}

StringColumn::StringColumn(const ArrowBatch& batch, std::optional<std::size_t> column) {
  if (const auto* found = column_at(batch, column)) texts_ = found->utf8();
}

std::optional<double> numeric_cell(const ArrowBatch& batch, std::optional<std::size_t> column,
                                   std::size_t row) {
  return NumericColumn(batch, column)(row);
}

std::optional<platform::Date> date_cell(const ArrowBatch& batch, std::optional<std::size_t> column,
                                        std::size_t row) {
  return DateColumn(batch, column)(row);
}

std::optional<std::string_view> string_cell(const ArrowBatch& batch,
                                            std::optional<std::size_t> column, std::size_t row) {
  return StringColumn(batch, column)(row);
}

}  // namespace corvane

#pragma once
// Reader of Arrow IPC files (the random-access "file" format: leading magic,
// messages, footer, closing magic). It reads uncompressed little-endian files one
// record batch at a time, each copied by positioned reads into memory the batch
// owns, and checks everything it relies on first: a damaged or hostile file, or
// one truncated while it is read, gives an ArrowError, never a crash.
//
// Readable columns: Int32, Int64, UInt32, Float64, Bool, Date32, Timestamp and Utf8
// (see ArrowStorage). Columns of every other type, nested ones included, are
// stepped over; dictionary batches are ignored.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>

#include "platform/arrow_ipc/arrow_error.h"
#include "platform/arrow_ipc/arrow_record_batch.h"
#include "platform/arrow_ipc/arrow_schema.h"

namespace platform {

class ArrowFileReader {
 public:
  // Opens the file and reads its footer and schema. Io when the file cannot be
  // opened or read (a folder gives EISDIR); kFormat when it is not a readable
  // Arrow IPC file.
  [[nodiscard]] static ArrowResult<ArrowFileReader> open(const std::filesystem::path& path);
  // The same over bytes already in memory, which must outlive the reader.
  [[nodiscard]] static ArrowResult<ArrowFileReader> from_bytes(std::span<const std::byte> bytes);

  ArrowFileReader(ArrowFileReader&&) noexcept;
  ArrowFileReader& operator=(ArrowFileReader&&) noexcept;
  ~ArrowFileReader();

  const ArrowSchema& schema() const;
  std::size_t batch_count() const;

  // Record batch `index` in file order, checked. Read from a file, its columns
  // point into bytes the batch holds: they, and the texts they give, stay valid
  // while the batch lives. Over bytes in memory, they point into those bytes.
  // A file that now ends before the batch does gives kFormat.
  [[nodiscard]] ArrowResult<ArrowRecordBatch> read_batch(std::size_t index) const;

 private:
  struct State;
  explicit ArrowFileReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace platform

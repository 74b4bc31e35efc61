#pragma once
// What a CSV read produced, record by record, and the ways the tests read a
// file: whole with read_record, or cut into runs with read_raw and split by
// readers resumed on them, as the primary-care feed reads it.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/csv/csv_reader.h"

namespace platform::testing {

using Records = std::vector<std::vector<std::string>>;

// Everything a read produced: the records with their positions, and the error
// that ended it, if any.
struct ReadLog {
  Records records;
  std::vector<CsvPosition> positions;
  std::optional<CsvReadError> error;
};

ReadLog read_all(CsvReader reader);
ReadLog read_text(std::string text);

// Expects the same records, positions and error, field by field.
void expect_same_read(const ReadLog& got, const ReadLog& want, const std::string& context);

// When the caller reads a record that read_raw left out as longer than a block.
enum class LongRecordCall {
  kAtOnce,  // right after the run before it
  // As the primary-care feed does: a run that holds records goes on its own,
  // and the next read_raw stops at the long record again, with no bytes.
  kAfterCuttingAgain,
};

// The runs that held records and the records read on their own.
struct RunCounts {
  std::size_t runs = 0;
  std::size_t long_records = 0;
};

// Reads the header, then runs of at least `min_bytes` with read_raw, each split
// by a reader resumed on it, and each record longer than a block with
// read_record; stops at the first error, as one reader would.
ReadLog read_in_runs(const std::filesystem::path& path, std::size_t block_size,
                     std::size_t min_bytes, RunCounts* counts = nullptr,
                     std::size_t max_record_bytes = CsvReader::kMaxRecordBytes,
                     LongRecordCall call = LongRecordCall::kAtOnce);

// A file in the temporary folder, removed with the object.
class TempFile {
 public:
  explicit TempFile(const std::string& content);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace platform::testing

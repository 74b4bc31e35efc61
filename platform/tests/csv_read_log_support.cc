/*
 * Collects what a CsvReader yields into a ReadLog so two ways of reading can be compared field by
 * field, and makes temporary files for the tests. read_all drains one reader. read_in_runs reads
 * the header with one reader, then alternates read_raw with a resumed reader on each run, and uses
 * read_record for any record read_raw left out. All records go into one log in file order, so
 * expect_same_read can compare it with read_all's.
 */
#include "platform/tests/csv_read_log.h"

#include <unistd.h>

#include <fstream>
#include <utility>

#include <gtest/gtest.h>

namespace platform::testing {

ReadLog read_all(CsvReader reader) {
  ReadLog log;
  while (true) {
    // An error ends the log with that error, false means end of input, and true means fields() and
    // position() describe the record just read.
    auto more = reader.read_record();
    if (!more) {
      log.error = more.error();
      return log;
    }
    if (!*more) return log;
    log.records.emplace_back(reader.fields().begin(), reader.fields().end());
    log.positions.push_back(reader.position());
  }
}

ReadLog read_text(std::string text) { return read_all(CsvReader::from_text(std::move(text))); }

void expect_same_read(const ReadLog& got, const ReadLog& want, const std::string& context) {
  SCOPED_TRACE(context);
  EXPECT_EQ(got.records, want.records);
  EXPECT_EQ(got.positions, want.positions);
  ASSERT_EQ(got.error.has_value(), want.error.has_value());
  if (!want.error) return;
  EXPECT_EQ(got.error->kind, want.error->kind);
  EXPECT_EQ(got.error->position, want.error->position);
  EXPECT_EQ(got.error->field, want.error->field);
  EXPECT_EQ(got.error->found_fields, want.error->found_fields);
  EXPECT_EQ(got.error->expected_fields, want.error->expected_fields);
  EXPECT_EQ(got.error->detail, want.error->detail);
  EXPECT_EQ(got.error->os_error, want.error->os_error);
}

ReadLog read_in_runs(const std::filesystem::path& path, std::size_t block_size,
                     std::size_t min_bytes, RunCounts* counts, std::size_t max_record_bytes,
                     LongRecordCall call) {
  auto reader = CsvReader::open(path, block_size, max_record_bytes);
  EXPECT_TRUE(reader);
  ReadLog log;
  if (!reader) return log;
  auto header = reader->read_record();
  if (!header) {
    log.error = header.error();
    return log;
  }
  if (!*header) return log;
  log.records.emplace_back(reader->fields().begin(), reader->fields().end());
  log.positions.push_back(reader->position());
  // Each resumed reader checks field counts against the header's count, as the single reader does.
  const std::size_t fields = reader->fields().size();
  CsvRawRecords raw;
  while (true) {
    const auto more = reader->read_raw(raw, min_bytes);
    // A run's records and error are logged before read_raw's own result, since they lie earlier in
    // the file.
    const ReadLog run = read_all(CsvReader::resume(raw, fields, max_record_bytes));
    log.records.insert(log.records.end(), run.records.begin(), run.records.end());
    log.positions.insert(log.positions.end(), run.positions.begin(), run.positions.end());
    if (counts != nullptr && !run.records.empty()) ++counts->runs;
    if (run.error) {
      log.error = run.error;
      return log;
    }
    if (!more) {
      log.error = more.error();
      return log;
    }
    // With kAfterCuttingAgain, a run that holds records goes through the loop first, and the long
    // record is read only once read_raw stops at it again with no bytes.
    const bool read_long_now =
        raw.long_record_next && (call == LongRecordCall::kAtOnce || raw.bytes.empty());
    if (read_long_now) {
      const auto record = reader->read_record();
      if (!record) {
        log.error = record.error();
        return log;
      }
      EXPECT_TRUE(*record);
      if (counts != nullptr) ++counts->long_records;
      log.records.emplace_back(reader->fields().begin(), reader->fields().end());
      log.positions.push_back(reader->position());
    }
    // End of input is checked only after any long record has been read.
    if (!*more) return log;
  }
}

TempFile::TempFile(const std::string& content) {
  // The process id and counter give each file a distinct name within a run and across test
  // processes.
  static int counter = 0;
  path_ = std::filesystem::temp_directory_path() /
          ("csv_reader_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  // Binary mode writes \r and \r\n bytes unchanged, which the line-break cases rely on.
  std::ofstream(path_, std::ios::binary) << content;
}

TempFile::~TempFile() { std::filesystem::remove(path_); }

}  // namespace platform::testing

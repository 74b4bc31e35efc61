#pragma once
// One CSV table file being written: comma-separated fields, a field quoted only
// when it holds a comma, a quotation mark, a carriage return or a line feed (inner
// quotation marks doubled), every record ended by a line feed. A record that would
// produce no byte at all is written as "" so that it is not an empty line.
//
// Output goes through an 8192-byte buffer that is written out whenever it is full,
// into a new temporary file beside the final one (AtomicFile); finish() renames it
// over the final name, so the table is replaced whole or not at all. A file given up
// without a successful finish() leaves the final name as it was.
// A failed write while records are being written is a Csv error; a failed write of
// the buffer's rest in finish(), or of the rename, is an Io error. After a failure
// nothing more reaches the file, and end_record() and finish() report that first
// failure.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "common/atomic_file.h"
#include "common/open_folder.h"
#include "common/pipeline_error.h"

namespace corvane {

class CsvTableFile {
 public:
  static constexpr std::size_t kBufferSize = 8192;

  // Starts the file that finish() puts under `file_name` in `folder`.
  // Failure: Csv wrapping the system error; nothing is created.
  [[nodiscard]] static Result<CsvTableFile> create(const OpenFolder& folder,
                                                   std::string_view file_name);

  CsvTableFile(CsvTableFile&& other) noexcept;
  CsvTableFile& operator=(CsvTableFile&&) = delete;
  CsvTableFile(const CsvTableFile&) = delete;
  CsvTableFile& operator=(const CsvTableFile&) = delete;
  ~CsvTableFile() = default;  // without finish(): the temporary file is removed

  // One field each, in order; a comma goes before every field but a record's first.
  void text_field(std::string_view text);
  void float_field(double value);
  void signed_field(std::int64_t value);
  void unsigned_field(std::uint64_t value);
  void bool_field(bool value);  // "true" or "false"
  void empty_field();

  // Ends the record with a line feed; reports the first write failure so far.
  [[nodiscard]] Status end_record();
  // Writes the buffer's rest and puts the file under its final name.
  [[nodiscard]] Status finish();
  // Writes the buffer's rest and closes the file, still under its temporary
  // name; the returned file's commit() puts it in place, its destructor removes
  // it. For files that must appear together. Errors as finish().
  [[nodiscard]] Result<AtomicFile> finish_unrenamed();

  // Where finish() puts the file.
  const std::filesystem::path& final_path() const { return file_.final_path(); }

 private:
  explicit CsvTableFile(AtomicFile file) : file_(std::move(file)) {}

  void begin_field();
  void append(const char* data, std::size_t length);
  void append_byte(char byte);
  // Counts `length` bytes already placed at the buffer's end.
  void append_in_place(std::size_t length);
  template <typename Format>
  void number_field(Format format);
  void flush_full_buffer();

  AtomicFile file_;
  std::size_t used_ = 0;
  std::size_t fields_in_record_ = 0;
  bool record_has_bytes_ = false;
  std::optional<PipelineError> failure_;
  char buffer_[kBufferSize];
};

}  // namespace corvane

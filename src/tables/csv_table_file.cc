/*
 * Buffers CSV output and writes it into an AtomicFile. The field methods add the separator and any
 * quoting, then append copies bytes into the buffer and flushes it each time it fills. end_record
 * closes a record, and finish or finish_unrenamed writes the rest. The first error is kept in
 * failure_; from then on append writes nothing, and later calls report that error.
 */
#include "tables/csv_table_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include "tables/float_text.h"

namespace corvane {
namespace {

// A text with none of the four characters is written as it is, spaces included.
bool needs_quotes(std::string_view text) {
  for (const char c : text) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

}  // namespace

Result<CsvTableFile> CsvTableFile::create(const OpenFolder& folder, std::string_view file_name) {
  // A folder under the final name would only fail the rename at the end; it
  // fails here, as creating the file in its place would. A symbolic link is no
  // folder here, whatever it names: the rename replaces the link itself.
  const std::string name(file_name);
  struct stat info {};
  // If the name is missing, fstatat fails and creation goes ahead; only an existing folder is
  // refused here.
  if (::fstatat(folder.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(info.st_mode)) {
    return fail(
        PipelineError::csv(CsvError::from_io(IoError::from_errno(EISDIR, folder.path / name))));
  }
  auto file = AtomicFile::create(folder, file_name);
  if (!file) return fail(PipelineError::csv(CsvError::from_io(std::move(file.error()))));
  return CsvTableFile(std::move(*file));
}

CsvTableFile::CsvTableFile(CsvTableFile&& other) noexcept
    : file_(std::move(other.file_)),
      used_(other.used_),
      fields_in_record_(other.fields_in_record_),
      record_has_bytes_(other.record_has_bytes_),
      failure_(std::move(other.failure_)) {
  // Only the first used_ bytes hold data, so only those are copied.
  std::memcpy(buffer_, other.buffer_, used_);
}

// used_ is reset even when the write fails, so the buffer never overflows after a failure.
void CsvTableFile::flush_full_buffer() {
  if (auto error = file_.write(std::string_view(buffer_, used_))) {
    failure_ = PipelineError::csv(CsvError::from_io(std::move(*error)));
  }
  used_ = 0;
}

// Copies in pieces that fit the free room. Example: with used_ at 8190 and 5 bytes to add, 2 bytes
// fill the buffer, it is flushed, and the other 3 start a new buffer.
void CsvTableFile::append(const char* data, std::size_t length) {
  if (length > 0) record_has_bytes_ = true;
  while (length > 0 && !failure_) {
    const std::size_t room = kBufferSize - used_;
    const std::size_t take = length < room ? length : room;
    std::memcpy(buffer_ + used_, data, take);
    used_ += take;
    data += take;
    length -= take;
    if (used_ == kBufferSize) flush_full_buffer();
  }
}

// Requires that the bytes already fit; number_field checks there are 24 free bytes before
// formatting in place.
void CsvTableFile::append_in_place(std::size_t length) {
  if (failure_) return;
  record_has_bytes_ = true;
  used_ += length;
  if (used_ == kBufferSize) flush_full_buffer();
}

void CsvTableFile::append_byte(char byte) { append(&byte, 1); }

void CsvTableFile::begin_field() {
  // Post-increment: a record's first field sees 0 and gets no comma.
  if (fields_in_record_++ > 0) append_byte(',');
}

void CsvTableFile::text_field(std::string_view text) {
  begin_field();
  if (!needs_quotes(text)) {
    append(text.data(), text.size());
    return;
  }
  append_byte('"');
  std::size_t start = 0;
  // Example: a"b is written as "a""b", each inner quote followed by a second one.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '"') continue;
    append(text.data() + start, i + 1 - start);  // up to and including the quote
    append_byte('"');
    start = i + 1;
  }
  append(text.data() + start, text.size() - start);
  append_byte('"');
}

// Numbers are formatted straight into the buffer when their longest text fits,
// otherwise into a local buffer and copied.
template <typename Format>
void CsvTableFile::number_field(Format format) {
  begin_field();
  constexpr std::size_t kLongest = 24;
  // When fewer than 24 bytes are free, the text goes to a local array, and append may split it
  // across a flush.
  if (kBufferSize - used_ >= kLongest) {
    char* start = buffer_ + used_;
    append_in_place(static_cast<std::size_t>(format(start) - start));
    return;
  }
  char text[kLongest];
  append(text, static_cast<std::size_t>(format(text) - text));
}

void CsvTableFile::float_field(double value) {
  static_assert(kTableFloatTextMax <= 24);
  number_field([value](char* out) { return format_table_float(value, out); });
}

void CsvTableFile::signed_field(std::int64_t value) {
  // 20 chars is enough: the int64 minimum with its sign and the uint64 maximum are both 20 chars
  // long.
  number_field([value](char* out) { return std::to_chars(out, out + 20, value).ptr; });
}

void CsvTableFile::unsigned_field(std::uint64_t value) {
  number_field([value](char* out) { return std::to_chars(out, out + 20, value).ptr; });
}

void CsvTableFile::bool_field(bool value) {
  begin_field();
  if (value) {
    append("true", 4);
  } else {
    append("false", 5);
  }
}

// Writes only the separator; a record made of one empty field has no bytes, and end_record then
// writes "".
void CsvTableFile::empty_field() { begin_field(); }

Status CsvTableFile::end_record() {
  if (!record_has_bytes_) append("\"\"", 2);
  append_byte('\n');
  fields_in_record_ = 0;
  record_has_bytes_ = false;
  // failure_ is never cleared, so every later end_record reports the same error again.
  if (failure_) return fail(*failure_);
  return {};
}

Status CsvTableFile::finish() {
  // A failure during the records comes back as the Csv error it was; nothing is committed.
  if (failure_) return fail(*failure_);
  auto error = file_.write(std::string_view(buffer_, used_));
  used_ = 0;
  if (!error) error = file_.commit();
  if (error) {
    // A failed final write or commit is recorded as Io, so any later call reports it too.
    failure_ = PipelineError::io(std::move(*error));
    return fail(*failure_);
  }
  return {};
}

Result<AtomicFile> CsvTableFile::finish_unrenamed() {
  if (failure_) return fail(*failure_);
  auto error = file_.write(std::string_view(buffer_, used_));
  used_ = 0;
  // Closes instead of committing, so the caller decides when the file takes its final name.
  if (!error) error = file_.close();
  if (error) {
    failure_ = PipelineError::io(std::move(*error));
    return fail(*failure_);
  }
  return std::move(file_);
}

}  // namespace corvane

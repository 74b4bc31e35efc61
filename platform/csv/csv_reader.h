#pragma once
// A streaming reader of CSV records: comma-separated fields, optionally in
// double quotes (a doubled quote inside stands for one), records ending at CR,
// LF or CR LF. Every record must have as many fields as the first one (the
// header) and every field must be valid UTF-8. A record with more fields than the
// header fails at its first field too many, before the rest of it is read.
//
// The rules for irregular input follow the common lenient readers: a quote
// inside an unquoted field is an ordinary character and text after a closing
// quote is appended to the field. A quote left open at the end of the input is
// an error, as in strict readers: taken as text, it would swallow every record
// after it. Empty lines (a line break directly after another or at the start) are no
// records and are skipped; a line holding only blanks is a record. A UTF-8 byte
// order mark at the start of the input is skipped.
//
// The reader hands out each record as views into its own buffers, valid until
// the next call; it reads the file in blocks and allocates nothing per field
// once its buffers have grown to the largest record. A record longer than a
// set limit is refused wherever it starts, and the buffer never grows past it.
//
// To split the records of one input on several threads, one reader reads the
// header and then runs of whole records without splitting them (read_raw),
// and a reader resumed on each run (resume) splits its records into fields:
// together they give the records, positions and errors of one reader reading
// the input alone. A record longer than a block is left out of the runs and
// read where it stands (read_record), so that no record is ever held twice.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/csv/input_buffer.h"

namespace platform {

// Where a record starts: its index (the header is record 0), its 1-based line
// and the byte offset of its first byte.
struct CsvPosition {
  std::uint64_t record = 0;
  std::uint64_t line = 1;
  std::uint64_t byte = 0;
  bool operator==(const CsvPosition&) const = default;
};

// Whole records as they stand in the input, for a resumed reader to split.
struct CsvRawRecords {
  CsvPosition start;  // the next record's index; line and offset of the first byte
  std::string bytes;  // may begin with empty lines
  // After the bytes comes a record longer than a block, for the reader that
  // cut them to read with read_record before it cuts on.
  bool long_record_next = false;
};

enum class CsvReadErrorKind {
  Io,              // opening or reading failed (os_error); not a regular file, or a record
                   // too long (detail); a link that leads nowhere or to a folder (detail, and
                   // os_error why)
  Utf8,            // a field is not valid UTF-8 (field, detail)
  UnequalLengths,  // a record's field count differs from the header's (found/expected)
  UnclosedQuote,   // a quoted field is still open at the end of the input (field)
};

struct CsvReadError {
  CsvReadErrorKind kind = CsvReadErrorKind::Io;
  CsvPosition position;
  std::uint64_t field = 0;  // Utf8, UnclosedQuote: 0-based index of the bad field
  // UnequalLengths: this record's count; for a record with more fields than the
  // header, reading stops at the first field too many, so this is the header's + 1.
  std::uint64_t found_fields = 0;
  std::uint64_t expected_fields = 0;  // UnequalLengths: the header's count
  std::string detail;                 // Utf8: what is wrong; Io without errno: the reason
  int os_error = 0;                   // Io: errno, 0 when the failure is not the system's
};

class CsvReader {
 public:
  // A record longer than this is refused: its bytes from the first to the end
  // of its last field, the line break after it not counted. The buffer holds
  // at most one such record and its line break.
  static constexpr std::size_t kMaxRecordBytes = std::size_t{256} << 20;
  static constexpr std::size_t kDefaultBlockSize = std::size_t{1} << 18;

  // Opens a regular file; reading starts on the first read_record(). Anything
  // else (a FIFO, a device) is refused at once, without waiting on it; a folder
  // gives EISDIR. The file is read `block_size` bytes at a time (tests use tiny
  // blocks to cross every boundary, and a low `max_record_bytes`).
  [[nodiscard]] static std::expected<CsvReader, CsvReadError> open(
      const std::filesystem::path& path, std::size_t block_size = kDefaultBlockSize,
      std::size_t max_record_bytes = kMaxRecordBytes);
  // Reads from a file already open for reading, which the reader now owns
  // (it closes it).
  static CsvReader from_fd(int fd, std::size_t block_size = kDefaultBlockSize,
                           std::size_t max_record_bytes = kMaxRecordBytes);
  // Reads from a text held in memory.
  static CsvReader from_text(std::string text, std::size_t max_record_bytes = kMaxRecordBytes);
  // Reads the records of `raw` (which must outlive the reader), read by
  // read_raw after a header of `header_fields` fields, as the reader that read
  // them would have: the same fields, positions and errors, given the same
  // `max_record_bytes`.
  static CsvReader resume(const CsvRawRecords& raw, std::size_t header_fields,
                          std::size_t max_record_bytes = kMaxRecordBytes);

  CsvReader(CsvReader&& other) noexcept;
  CsvReader& operator=(CsvReader&& other) noexcept;
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;
  ~CsvReader();

  // Reads the next record: true when one was read, false at the end of the input.
  // After an error the reader stays at the failing record and should be dropped.
  [[nodiscard]] std::expected<bool, CsvReadError> read_record();

  // After the header has been read with read_record: replaces `raw` with the
  // records that follow, whole, until it holds at least `min_bytes` or the
  // input ends; false once no record is left. Fields are not split, so their
  // faults are left to the reader resumed on the bytes. A record longer than a
  // block ends the bytes before it and sets `raw.long_record_next`: the caller
  // reads it with read_record (which meets its faults) before calling this
  // again. Input errors are those read_record would meet, at the same record;
  // `raw` then holds the records before it.
  [[nodiscard]] std::expected<bool, CsvReadError> read_raw(CsvRawRecords& raw,
                                                           std::size_t min_bytes);

  // The fields of the record last read.
  std::span<const std::string_view> fields() const { return views_; }
  // The position of the record last read.
  const CsvPosition& position() const { return position_; }

 private:
  // One parsed field: bytes of the input buffer, or of the scratch buffer when
  // quotes had to be removed from inside it.
  struct FieldSpan {
    std::size_t offset = 0;
    std::size_t size = 0;
    bool in_scratch = false;
  };
  enum class ParseResult { Complete, NeedMore, TooManyFields, UnclosedQuote };
  // The next '"', '\n' and '\r' at or after a position of the buffered input,
  // found once per buffer and byte rather than once per record. What was found
  // answers only for positions from where the search began up to the byte
  // found: a record scanned again from its start (read_raw stopped before it)
  // must not skip the bytes between.
  struct NextByte {
    std::size_t searched_from = 0;
    std::size_t at = 0;
    bool known = false;
    std::size_t find(const char* base, char c, std::size_t from, std::size_t end);
  };

  CsvReader(int fd, std::size_t block_size, std::size_t max_record_bytes, std::string initial,
            bool at_eof);

  [[nodiscard]] std::expected<void, CsvReadError> fill();
  [[nodiscard]] std::expected<bool, CsvReadError> skip_empty_lines();
  ParseResult parse_record(std::size_t& consumed, std::uint64_t& lines);
  ParseResult scan_record(std::size_t& consumed, std::uint64_t& lines);
  const char* input() const { return borrowed_ != nullptr ? borrowed_ : buffer_.data(); }
  [[nodiscard]] std::expected<void, CsvReadError> check_record(std::size_t record_bytes);
  CsvReadError field_error(CsvReadErrorKind kind) const;
  CsvReadError io_error(int os_error, std::string detail) const;
  CsvReadError too_long_error() const;
  std::size_t record_size(std::size_t consumed) const;

  int fd_ = -1;
  std::size_t block_size_ = kDefaultBlockSize;
  std::size_t max_record_bytes_ = kMaxRecordBytes;
  bool eof_ = false;
  bool started_ = false;
  InputBuffer buffer_;  // unread input is buffer_[begin_, end_)
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::uint64_t buffer_offset_ = 0;  // file offset of buffer_[0]
  std::uint64_t line_ = 1;           // line of buffer_[begin_]
  std::uint64_t records_ = 0;        // records read so far
  std::size_t expected_fields_ = 0;
  const char* borrowed_ = nullptr;  // resumed: the input, held by the caller
  // While read_raw runs: where input the buffer is about to drop goes, and
  // from which byte of the buffer on.
  std::string* raw_ = nullptr;
  std::size_t raw_from_ = 0;
  NextByte next_quote_;
  NextByte next_lf_;
  NextByte next_cr_;

  std::string scratch_;
  std::vector<FieldSpan> spans_;
  std::vector<std::string_view> views_;
  CsvPosition position_;
};

}  // namespace platform

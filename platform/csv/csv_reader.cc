#include "platform/csv/csv_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "platform/file/open_regular_file.h"
#include "platform/text/utf8.h"

namespace platform {
namespace {

bool ends_unquoted(char c) { return c == ',' || c == '\n' || c == '\r'; }

}  // namespace

CsvReader::CsvReader(int fd, std::size_t block_size, std::size_t max_record_bytes,
                     std::string initial, bool at_eof)
    : fd_(fd),
      block_size_(std::max<std::size_t>(block_size, 1)),
      max_record_bytes_(max_record_bytes),
      eof_(at_eof),
      buffer_(initial),
      end_(initial.size()) {}

std::expected<CsvReader, CsvReadError> CsvReader::open(const std::filesystem::path& path,
                                                       std::size_t block_size,
                                                       std::size_t max_record_bytes) {
  auto opened = open_regular_file(path);
  if (!opened) {
    CsvReadError error;
    error.os_error = opened.error().os_error;
    error.detail = describe_refusal(opened.error());
    return std::unexpected(std::move(error));
  }
  return CsvReader(opened->fd, block_size, max_record_bytes, std::string(), false);
}

CsvReader CsvReader::from_fd(int fd, std::size_t block_size, std::size_t max_record_bytes) {
  return CsvReader(fd, block_size, max_record_bytes, std::string(), false);
}

CsvReader CsvReader::from_text(std::string text, std::size_t max_record_bytes) {
  return CsvReader(-1, kDefaultBlockSize, max_record_bytes, std::move(text), true);
}

CsvReader CsvReader::resume(const CsvRawRecords& raw, std::size_t header_fields,
                            std::size_t max_record_bytes) {
  CsvReader reader(-1, kDefaultBlockSize, max_record_bytes, std::string(), true);
  reader.borrowed_ = raw.bytes.data();
  reader.end_ = raw.bytes.size();
  reader.started_ = true;  // no byte order mark in the middle of an input
  reader.buffer_offset_ = raw.start.byte;
  reader.line_ = raw.start.line;
  reader.records_ = raw.start.record;
  reader.expected_fields_ = header_fields;
  return reader;
}

CsvReader::CsvReader(CsvReader&& other) noexcept { *this = std::move(other); }

CsvReader& CsvReader::operator=(CsvReader&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    block_size_ = other.block_size_;
    max_record_bytes_ = other.max_record_bytes_;
    eof_ = other.eof_;
    started_ = other.started_;
    buffer_ = std::move(other.buffer_);
    begin_ = other.begin_;
    end_ = other.end_;
    buffer_offset_ = other.buffer_offset_;
    line_ = other.line_;
    records_ = other.records_;
    expected_fields_ = other.expected_fields_;
    borrowed_ = std::exchange(other.borrowed_, nullptr);
    raw_ = std::exchange(other.raw_, nullptr);
    raw_from_ = other.raw_from_;
    next_quote_ = other.next_quote_;
    next_lf_ = other.next_lf_;
    next_cr_ = other.next_cr_;
    scratch_ = std::move(other.scratch_);
    spans_ = std::move(other.spans_);
    views_ = std::move(other.views_);
    position_ = other.position_;
  }
  return *this;
}

CsvReader::~CsvReader() {
  if (fd_ >= 0) ::close(fd_);
}

CsvReadError CsvReader::io_error(int os_error, std::string detail) const {
  CsvReadError error;
  error.kind = CsvReadErrorKind::Io;
  error.position = CsvPosition{records_, line_, buffer_offset_ + begin_};
  error.os_error = os_error;
  error.detail = std::move(detail);
  return error;
}

// For the record at begin_, whose first byte is the one its position names.
CsvReadError CsvReader::too_long_error() const {
  return io_error(
      0, fmt::format("record at line {} is longer than {} bytes", line_, max_record_bytes_));
}

// The bytes of a record that takes `consumed` bytes with its line break. A
// record's own bytes never end in CR or LF: inside quotes they come before the
// closing quote, and outside they end it.
std::size_t CsvReader::record_size(std::size_t consumed) const {
  const char* const record = input() + begin_;
  std::size_t size = consumed;
  if (size > 0 && record[size - 1] == '\n') --size;
  if (size > 0 && record[size - 1] == '\r') --size;
  return size;
}

// Keeps the unread bytes, moved to the front, and appends the next block.
std::expected<void, CsvReadError> CsvReader::fill() {
  if (eof_) return {};
  // The buffer moves: bytes found before are elsewhere, and read_raw keeps
  // the bytes about to be dropped.
  next_quote_ = {};
  next_lf_ = {};
  next_cr_ = {};
  if (raw_ != nullptr) {
    raw_->append(buffer_.data() + raw_from_, begin_ - raw_from_);
    raw_from_ = 0;
  }
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    buffer_offset_ += begin_;
    end_ -= begin_;
    begin_ = 0;
  }
  // Every byte buffered now belongs to the record at the front, which needs
  // more: when the buffer already holds the longest record and a CR LF, this
  // one is longer. So the limit holds wherever the record starts, and the
  // buffer never grows past it.
  const std::size_t room = max_record_bytes_ + 2;
  if (end_ >= room) return std::unexpected(too_long_error());
  // A long record doubles the room each time, so re-parsing it stays linear.
  const std::size_t want = std::max(block_size_, end_);
  const std::size_t target = std::min(end_ + want, room);
  buffer_.grow(target);
  while (end_ < target) {
    const ssize_t got = ::read(fd_, buffer_.data() + end_, target - end_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(io_error(errno, {}));
    if (got == 0) {
      eof_ = true;
      break;
    }
    end_ += static_cast<std::size_t>(got);
  }
  return {};
}

// Steps over line breaks that end no record. Returns false when the input ends.
std::expected<bool, CsvReadError> CsvReader::skip_empty_lines() {
  while (true) {
    if (begin_ == end_) {
      if (eof_) return false;
      if (auto filled = fill(); !filled) return std::unexpected(filled.error());
      continue;
    }
    const char c = input()[begin_];
    if (c == '\n') {
      ++begin_;
      ++line_;
    } else if (c == '\r') {
      if (begin_ + 1 == end_ && !eof_) {  // a following LF belongs to the same break
        if (auto filled = fill(); !filled) return std::unexpected(filled.error());
        continue;
      }
      ++begin_;
      if (begin_ < end_ && input()[begin_] == '\n') ++begin_;
      ++line_;
    } else {
      return true;
    }
  }
}

// Parses the record at begin_ into spans_ (and scratch_). On Complete,
// `consumed` covers the record and its line break and `lines` counts the line
// breaks inside it, its own included. NeedMore: the buffered bytes end before
// the record does and more input exists. TooManyFields: after the record's first
// field beyond the header's count (spans_ holds the fields up to it).
// UnclosedQuote: a quoted field is open at the end of the input (spans_ holds
// the fields before it).
CsvReader::ParseResult CsvReader::parse_record(std::size_t& consumed, std::uint64_t& lines) {
  spans_.clear();
  scratch_.clear();
  lines = 0;
  const char* const base = input();
  const std::size_t end = end_;
  std::size_t p = begin_;

  while (true) {
    FieldSpan span;
    if (p < end && base[p] == '"') {
      // Quoted field: the content runs to the closing quote; "" stands for ".
      std::size_t content = p + 1;
      p = content;
      bool copying = false;
      while (true) {
        const void* found = std::memchr(base + p, '"', end - p);
        const std::size_t quote =
            found ? static_cast<std::size_t>(static_cast<const char*>(found) - base) : end;
        if (quote == end && !eof_) return ParseResult::NeedMore;
        for (std::size_t i = p; i < quote; ++i) {  // line breaks inside the quotes
          if (base[i] == '\n' || (base[i] == '\r' && (i + 1 == end || base[i + 1] != '\n'))) {
            ++lines;
          }
        }
        if (quote == end) return ParseResult::UnclosedQuote;
        if (quote + 1 == end && !eof_) return ParseResult::NeedMore;
        if (quote + 1 < end && base[quote + 1] == '"') {
          if (!copying) {
            copying = true;
            span.in_scratch = true;
            span.offset = scratch_.size();
          }
          scratch_.append(base + p, quote - p + 1);  // the text and one quote
          p = quote + 2;
          continue;
        }
        // The closing quote. Text after it joins the field up to the delimiter.
        if (copying) scratch_.append(base + p, quote - p);
        p = quote + 1;
        if (p < end && !ends_unquoted(base[p])) {
          if (!copying) {
            copying = true;
            span.in_scratch = true;
            span.offset = scratch_.size();
            scratch_.append(base + content, quote - content);
          }
          const std::size_t tail = p;
          while (p < end && !ends_unquoted(base[p])) ++p;
          if (p == end && !eof_) return ParseResult::NeedMore;
          scratch_.append(base + tail, p - tail);
        } else if (!copying) {
          span.offset = content;
          span.size = quote - content;
        }
        break;
      }
      if (copying) span.size = scratch_.size() - span.offset;
    } else {
      const std::size_t start = p;
      while (p < end && !ends_unquoted(base[p])) ++p;
      if (p == end && !eof_) return ParseResult::NeedMore;
      span.offset = start;
      span.size = p - start;
    }
    spans_.push_back(span);
    // A record with millions of empty fields must not be read whole first.
    if (records_ > 0 && spans_.size() > expected_fields_) return ParseResult::TooManyFields;

    if (p == end) {  // the input ends the record
      consumed = p - begin_;
      return ParseResult::Complete;
    }
    if (base[p] == ',') {
      ++p;
      continue;
    }
    // A line break ends the record; CR LF counts as one.
    if (base[p] == '\r') {
      if (p + 1 == end && !eof_) return ParseResult::NeedMore;
      if (p + 1 < end && base[p + 1] == '\n') ++p;
    }
    ++p;
    ++lines;
    consumed = p - begin_;
    return ParseResult::Complete;
  }
}

// A record that ended in the middle: the fields read so far are checked as
// check_record would, so a bad field before the first one too many, or before
// a quote left open, is still reported as such.
CsvReadError CsvReader::field_error(CsvReadErrorKind kind) const {
  CsvReadError error;
  error.position = position_;
  for (std::size_t i = 0; i < views_.size(); ++i) {
    const Utf8Check check = check_utf8(views_[i]);
    if (!check.valid) {
      error.kind = CsvReadErrorKind::Utf8;
      error.field = i;
      error.detail = describe_utf8_error(check);
      return error;
    }
  }
  error.kind = kind;
  if (kind == CsvReadErrorKind::UnclosedQuote) {
    error.field = views_.size();
  } else {
    error.found_fields = views_.size();
    error.expected_fields = expected_fields_;
  }
  return error;
}

std::expected<void, CsvReadError> CsvReader::check_record(std::size_t record_bytes) {
  // Quotes, commas and line breaks are ASCII, so the raw record is valid UTF-8
  // exactly when every field is; only a failing record is checked field by field.
  const std::string_view raw(input() + begin_, record_bytes);
  if (!is_valid_utf8(raw)) {
    for (std::size_t i = 0; i < views_.size(); ++i) {
      const Utf8Check check = check_utf8(views_[i]);
      if (!check.valid) {
        CsvReadError error;
        error.kind = CsvReadErrorKind::Utf8;
        error.position = position_;
        error.field = i;
        error.detail = describe_utf8_error(check);
        return std::unexpected(std::move(error));
      }
    }
  }
  if (records_ == 0) {
    expected_fields_ = views_.size();
  } else if (views_.size() != expected_fields_) {
    CsvReadError error;
    error.kind = CsvReadErrorKind::UnequalLengths;
    error.position = position_;
    error.found_fields = views_.size();
    error.expected_fields = expected_fields_;
    return std::unexpected(std::move(error));
  }
  return {};
}

std::expected<bool, CsvReadError> CsvReader::read_record() {
  if (!started_) {
    started_ = true;
    while (end_ - begin_ < 3 && !eof_) {
      if (auto filled = fill(); !filled) return std::unexpected(filled.error());
    }
    if (end_ - begin_ >= 3 && std::memcmp(buffer_.data() + begin_, "\xEF\xBB\xBF", 3) == 0) {
      begin_ += 3;
    }
  }
  auto more = skip_empty_lines();
  if (!more) return std::unexpected(more.error());
  if (!*more) return false;

  std::size_t consumed = 0;
  std::uint64_t lines = 0;
  ParseResult parsed;
  while ((parsed = parse_record(consumed, lines)) == ParseResult::NeedMore) {
    if (auto filled = fill(); !filled) return std::unexpected(filled.error());
  }
  position_ = CsvPosition{records_, line_, buffer_offset_ + begin_};
  views_.clear();
  for (const FieldSpan& span : spans_) {
    const char* data = span.in_scratch ? scratch_.data() : input();
    views_.emplace_back(data + span.offset, span.size);
  }
  if (parsed == ParseResult::TooManyFields) {
    return std::unexpected(field_error(CsvReadErrorKind::UnequalLengths));
  }
  if (parsed == ParseResult::UnclosedQuote) {
    return std::unexpected(field_error(CsvReadErrorKind::UnclosedQuote));
  }
  // fill() refuses a record that outgrows the buffer; one that just fits may
  // still be a byte or two over.
  if (consumed > max_record_bytes_ && record_size(consumed) > max_record_bytes_) {
    return std::unexpected(too_long_error());
  }
  if (auto checked = check_record(consumed); !checked) return std::unexpected(checked.error());
  begin_ += consumed;
  line_ += lines;
  ++records_;
  return true;
}

std::size_t CsvReader::NextByte::find(const char* base, char c, std::size_t from, std::size_t end) {
  if (!known || at < from || from < searched_from) {
    searched_from = from;
    const void* found = from < end ? std::memchr(base + from, c, end - from) : nullptr;
    at = found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - base) : end;
    known = true;
  }
  return at;
}

// What parse_record returns for a record with no more fields than the header,
// with the same `consumed` and `lines`, found without splitting the fields:
// outside quotes only a line break or a quote opening a field matters.
CsvReader::ParseResult CsvReader::scan_record(std::size_t& consumed, std::uint64_t& lines) {
  const char* const base = input();
  const std::size_t end = end_;
  lines = 0;
  std::size_t p = begin_;  // outside quotes: at a field's start or after its closing quote
  while (true) {
    const std::size_t line_break =
        std::min(next_lf_.find(base, '\n', p, end), next_cr_.find(base, '\r', p, end));
    // A quote opens a quoted field only at the start of a field; elsewhere it is text.
    std::size_t quote = next_quote_.find(base, '"', p, end);
    while (quote < line_break && quote != begin_ && base[quote - 1] != ',') {
      quote = next_quote_.find(base, '"', quote + 1, end);
    }
    if (quote < line_break) {
      std::size_t from = quote + 1;
      while (true) {
        const std::size_t close = next_quote_.find(base, '"', from, end);
        if (close == end && !eof_) return ParseResult::NeedMore;
        // Line breaks inside the quotes, counted as parse_record counts them.
        for (std::size_t lf = next_lf_.find(base, '\n', from, end); lf < close;
             lf = next_lf_.find(base, '\n', lf + 1, end)) {
          ++lines;
        }
        for (std::size_t cr = next_cr_.find(base, '\r', from, end); cr < close;
             cr = next_cr_.find(base, '\r', cr + 1, end)) {
          if (cr + 1 == end || base[cr + 1] != '\n') ++lines;
        }
        if (close == end) {  // left open: the resumed reader reports it
          consumed = end - begin_;
          return ParseResult::Complete;
        }
        if (close + 1 == end && !eof_) return ParseResult::NeedMore;
        if (close + 1 < end && base[close + 1] == '"') {
          from = close + 2;
          continue;
        }
        p = close + 1;
        break;
      }
      continue;
    }
    if (line_break == end) {
      if (!eof_) return ParseResult::NeedMore;
      consumed = end - begin_;
      return ParseResult::Complete;
    }
    std::size_t after = line_break + 1;
    if (base[line_break] == '\r') {
      if (after == end && !eof_) return ParseResult::NeedMore;
      if (after < end && base[after] == '\n') ++after;
    }
    ++lines;
    consumed = after - begin_;
    return ParseResult::Complete;
  }
}

std::expected<bool, CsvReadError> CsvReader::read_raw(CsvRawRecords& raw, std::size_t min_bytes) {
  raw.start = CsvPosition{records_, line_, buffer_offset_ + begin_};
  raw.bytes.clear();
  raw.long_record_next = false;
  raw_ = &raw.bytes;
  raw_from_ = begin_;
  // Whatever ends the call, the bytes up to `to` join the records and fill()
  // keeps no more of them.
  const auto keep = [&](std::size_t to) {
    raw.bytes.append(input() + raw_from_, to - raw_from_);
    raw_ = nullptr;
  };
  bool any = false;
  while (raw.bytes.size() + (begin_ - raw_from_) < std::max<std::size_t>(min_bytes, 1)) {
    auto more = skip_empty_lines();
    if (!more) {
      keep(begin_);
      return std::unexpected(more.error());
    }
    if (!*more) break;
    std::size_t consumed = 0;
    std::uint64_t lines = 0;
    while (scan_record(consumed, lines) == ParseResult::NeedMore) {
      // It needs more than a block: copied into the run, it would be held
      // twice, so it is read where it stands. That also stops an endless one
      // at its limit, or at its first field too many, as read_record does.
      if (end_ - begin_ >= block_size_) {
        keep(begin_);
        raw.long_record_next = true;
        return true;
      }
      if (auto filled = fill(); !filled) {
        keep(begin_);
        return std::unexpected(filled.error());
      }
    }
    begin_ += consumed;
    line_ += lines;
    ++records_;
    any = true;
  }
  keep(begin_);
  return any;
}

}  // namespace platform

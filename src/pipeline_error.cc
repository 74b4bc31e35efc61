/*
 * Builds and formats the pipeline's error values. Each error type has a display form, which is a
 * plain sentence, and a debug form that spells out its structure. In the debug form every free
 * text goes through debug_quote, so control, invisible and malformed characters show up as
 * escapes. debug_quote walks the text with decode_utf8, tests each code point with
 * needs_unicode_escape, and re-encodes the kept ones with append_utf8. PipelineError wraps one
 * IoError, CsvError, JsonError or plain text, and prefixes its kind in both forms.
 */
#include "pipeline_error.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace corvane {
namespace {

// Decodes one UTF-8 code point at `pos`; returns the code point and advances,
// or returns U+FFFD and skips one byte for an invalid sequence.
char32_t decode_utf8(std::string_view text, std::size_t& pos) {
  // Bytes are read as unsigned, so the range tests below see values 0 to 255.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  std::size_t length = 0;
  char32_t code = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    // Each lead pattern fixes the sequence length, its payload bits, and the smallest value that
    // length may carry, so overlong forms are caught after decoding.
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    ++pos;
    return 0xFFFD;
  }
  // A sequence cut off by the end of the text gives one U+FFFD for its lead. Its remaining
  // continuation bytes then each give their own U+FFFD.
  if (pos + length > text.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (std::size_t i = 1; i < length; ++i) {
    // Only the lead byte is skipped, so a non-continuation byte found here is decoded afresh as
    // the start of the next character.
    if ((byte(pos + i) & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    code = (code << 6) | (byte(pos + i) & 0x3F);
  }
  // Example: C0 80 decodes to 0, below the two-byte minimum 0x80, so it gives U+FFFD. ED A0 80
  // gives 0xD800, a surrogate, and is rejected the same way.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    ++pos;
    return 0xFFFD;
  }
  pos += length;
  return code;
}

// Characters shown escaped in a debug literal: controls, format characters,
// separators other than the blank, and combining marks.
bool needs_unicode_escape(char32_t c) {
  // The blank 0x20 itself is kept. Newline, tab, carriage return and NUL never reach this test,
  // because debug_quote matches them first.
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if (c == 0xAD || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
      (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB)) {
    return true;
  }
  // These ranges are the combining-mark blocks, escaped rather than shown merged with the
  // character before them.
  if ((c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
      (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
      (c >= 0xFE20 && c <= 0xFE2F)) {
    return true;
  }
  if ((c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000) return true;  // private use
  return false;
}

void append_utf8(std::string& out, char32_t c) {
  // Expects a value no greater than 0x10FFFF, as decode_utf8 yields. For example, U+00E9 takes the
  // two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string io_kind_for_errno(int code) {
  // Maps an errno value to the kind name used by IoError. EACCES and EPERM share one name, and any
  // code not listed is Uncategorized.
  switch (code) {
    case ENOENT: return "NotFound";
    case EACCES:
    case EPERM: return "PermissionDenied";
    case EEXIST: return "AlreadyExists";
    case EISDIR: return "IsADirectory";
    case ENOTDIR: return "NotADirectory";
    case ENOSPC: return "StorageFull";
    case EROFS: return "ReadOnlyFilesystem";
    case EINVAL: return "InvalidInput";
    case EINTR: return "Interrupted";
    case ENAMETOOLONG: return "InvalidFilename";
    default: return "Uncategorized";
  }
}

std::string position_debug(const std::optional<CsvPosition>& position) {
  // An absent position prints as None, and a present one as Some(...) with its byte, line and
  // record. The doubled braces are literal braces in fmt.
  if (!position) return "None";
  return fmt::format("Some(Position {{ byte: {}, line: {}, record: {} }})", position->byte,
                     position->line, position->record);
}

}  // namespace

std::string debug_quote(std::string_view text) {
  std::string out = "\"";
  // The reservation covers the text and its two quotes; escapes can still grow the string beyond
  // it.
  out.reserve(text.size() + 2);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = decode_utf8(text, pos);
    // Example: the text a, tab, b becomes "a\tb", six characters including the quotes.
    switch (c) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      case U'\t': out += "\\t"; break;
      case U'\0': out += "\\0"; break;
      default:
        if (needs_unicode_escape(c)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
          append_utf8(out, c);
        }
    }
  }
  out += '"';
  return out;
}

IoError IoError::from_errno(int code) {
  // The message is the C library's text for the code, and the kind comes from io_kind_for_errno.
  return IoError{code, io_kind_for_errno(code), std::strerror(code)};
}

IoError IoError::other(std::string kind, std::string message) {
  // No OS code is stored. This selects the Custom form in debug() and leaves out the os error
  // suffix in display().
  return IoError{std::nullopt, std::move(kind), std::move(message)};
}

std::string IoError::display() const {
  if (os_code) return fmt::format("{} (os error {})", message, *os_code);
  return message;
}

std::string IoError::debug() const {
  if (os_code) {
    // The kind is printed bare while the message is quoted, as in Os { code: N, kind: NotFound,
    // message: "..." }.
    return fmt::format("Os {{ code: {}, kind: {}, message: {} }}", *os_code, kind,
                       debug_quote(message));
  }
  return fmt::format("Custom {{ kind: {}, error: {} }}", kind, debug_quote(message));
}

CsvError CsvError::from_io(IoError error) {
  CsvError out;
  out.kind = CsvErrorKind::Io;
  out.io = std::move(error);
  return out;
}

CsvError CsvError::invalid_utf8(std::optional<CsvPosition> position, std::uint64_t field,
                                std::string detail) {
  CsvError out;
  out.kind = CsvErrorKind::Utf8;
  out.position = position;
  out.field = field;
  out.detail = std::move(detail);
  return out;
}

CsvError CsvError::unequal_lengths(std::optional<CsvPosition> position, std::uint64_t found,
                                   std::uint64_t expected) {
  CsvError out;
  out.kind = CsvErrorKind::UnequalLengths;
  out.position = position;
  out.found_fields = found;
  out.expected_fields = expected;
  return out;
}

std::string CsvError::display() const {
  switch (kind) {
    case CsvErrorKind::Io:
      return io.display();
    case CsvErrorKind::Utf8:
      // Both kinds that carry a position fall back to a shorter sentence when no position was
      // recorded.
      if (position) {
        return fmt::format("CSV parse error: record {} (line {}, field: {}, byte: {}): {}",
                           position->record, position->line, field, position->byte, detail);
      }
      return fmt::format("CSV parse error: field {}: {}", field, detail);
    case CsvErrorKind::UnequalLengths:
      if (position) {
        return fmt::format(
            "CSV error: record {} (line: {}, byte: {}): found record with {} fields, but the "
            "previous record has {} fields",
            position->record, position->line, position->byte, found_fields, expected_fields);
      }
      return fmt::format(
          "CSV error: found record with {} fields, but the previous record has {} fields",
          found_fields, expected_fields);
    case CsvErrorKind::Seek:
      return "CSV error: cannot access headers of CSV data when the parser was seeked before "
             "the first record could be read";
    case CsvErrorKind::Serialize:
      return fmt::format("CSV write error: {}", detail);
    case CsvErrorKind::Deserialize:
      if (position) {
        return fmt::format("CSV deserialize error: record {} (line: {}, byte: {}): {}",
                           position->record, position->line, position->byte, detail);
      }
      return fmt::format("CSV deserialize error: {}", detail);
  }
  return detail;
}

std::string CsvError::debug() const {
  switch (kind) {
    case CsvErrorKind::Io:
      return fmt::format("Error(Io({}))", io.debug());
    case CsvErrorKind::Utf8:
      return fmt::format("Error(Utf8 {{ pos: {}, field: {}, detail: {} }})",
                         position_debug(position), field, debug_quote(detail));
    case CsvErrorKind::UnequalLengths:
      // Debug lists the expected length before the found one, the reverse of the order in
      // display().
      return fmt::format("Error(UnequalLengths {{ pos: {}, expected_len: {}, len: {} }})",
                         position_debug(position), expected_fields, found_fields);
    case CsvErrorKind::Seek:
      return "Error(Seek)";
    case CsvErrorKind::Serialize:
      return fmt::format("Error(Serialize({}))", debug_quote(detail));
    case CsvErrorKind::Deserialize:
      return fmt::format("Error(Deserialize {{ pos: {}, err: {} }})", position_debug(position),
                         debug_quote(detail));
  }
  return "Error";
}

std::string JsonError::display() const {
  if (line == 0) return message;
  return fmt::format("{} at line {} column {}", message, line, column);
}

std::string JsonError::debug() const {
  return fmt::format("Error({}, line: {}, column: {})", debug_quote(message), line, column);
}

// Each factory pairs its kind with the matching payload: a structured error for Io, Csv and Json,
// and plain text for the other three kinds.
PipelineError PipelineError::io(IoError error) { return {Kind::Io, std::move(error)}; }
PipelineError PipelineError::csv(CsvError error) { return {Kind::Csv, std::move(error)}; }
PipelineError PipelineError::json(JsonError error) { return {Kind::Json, std::move(error)}; }
PipelineError PipelineError::invalid_argument(std::string text) {
  return {Kind::InvalidArgument, std::move(text)};
}
PipelineError PipelineError::missing_input(std::string text) {
  return {Kind::MissingInput, std::move(text)};
}
PipelineError PipelineError::arrow(std::string text) { return {Kind::Arrow, std::move(text)}; }

const std::string& PipelineError::text() const {
  // Kinds that hold a structured error get this shared empty string, so the returned reference
  // stays valid whatever the kind.
  static const std::string empty;
  const auto* text = std::get_if<std::string>(&payload_);
  return text ? *text : empty;
}

// Display form: a lowercase prefix naming the kind, then the payload's own display text.
std::string pipeline_error_display_fmt(const PipelineError& error) {
  switch (error.kind()) {
    case PipelineError::Kind::Io: return "io error: " + error.as_io()->display();
    case PipelineError::Kind::Csv: return "csv error: " + error.as_csv()->display();
    case PipelineError::Kind::Json: return "json error: " + error.as_json()->display();
    case PipelineError::Kind::InvalidArgument: return "invalid argument: " + error.text();
    case PipelineError::Kind::MissingInput: return "missing required input: " + error.text();
    case PipelineError::Kind::Arrow: return "arrow read error: " + error.text();
  }
  return {};
}

// Debug form, which main prints after "Error: " when a run fails. For example, an invalid argument
// gives InvalidArgument("...") with the text quoted.
std::string pipeline_error_debug_fmt(const PipelineError& error) {
  switch (error.kind()) {
    case PipelineError::Kind::Io: return "Io(" + error.as_io()->debug() + ")";
    case PipelineError::Kind::Csv: return "Csv(" + error.as_csv()->debug() + ")";
    case PipelineError::Kind::Json: return "Json(" + error.as_json()->debug() + ")";
    case PipelineError::Kind::InvalidArgument:
      return "InvalidArgument(" + debug_quote(error.text()) + ")";
    case PipelineError::Kind::MissingInput:
      return "MissingInput(" + debug_quote(error.text()) + ")";
    case PipelineError::Kind::Arrow: return "Arrow(" + debug_quote(error.text()) + ")";
  }
  return {};
}

}  // namespace corvane

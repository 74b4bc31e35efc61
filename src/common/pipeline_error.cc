/*
 * Builds and renders the program's ordinary error values: IoError from errno codes or reader
 * failures, CsvError for CSV parse and I/O failures, JsonError, and PipelineError, which wraps one
 * of these or a plain text under a Kind. Each type has a display form for messages and a debug
 * form of brace-delimited fields with quoted strings. with_path attaches a file path to an error
 * that lacks one, and the pipeline_error_*_fmt functions wrap the outer kind around the inner
 * forms.
 */
#include "common/pipeline_error.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include "common/path_text.h"

namespace corvane {
namespace {

// Maps an errno value to the kind name used in messages and debug forms. EACCES and EPERM share
// PermissionDenied, and any code not listed gives Uncategorized.
std::string io_kind_for_errno(int code) {
  // clang-format off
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
    case ENOTEMPTY: return "DirectoryNotEmpty";
    case EBUSY: return "ResourceBusy";
    case ETXTBSY: return "ExecutableFileBusy";
    case EAGAIN: return "WouldBlock";
    case EPIPE: return "BrokenPipe";
    case ETIMEDOUT: return "TimedOut";
    case EXDEV: return "CrossesDevices";
    case ELOOP: return "FilesystemLoop";
    case ENOMEM: return "OutOfMemory";
    case EFBIG: return "FileTooLarge";
    case ESPIPE: return "NotSeekable";
    case EDQUOT: return "FilesystemQuotaExceeded";
    case EMLINK: return "TooManyLinks";
    case ENOSYS: return "Unsupported";
    default: return "Uncategorized";
  }
  // clang-format on
}

// "{path}: " before a facility's own text, when the path is known.
std::string path_prefix(const std::filesystem::path& path) {
  return path.empty() ? std::string() : path_text(path) + ": ";
}

// ", path: \"{path}\"" at the end of a debug form, when the path is known.
std::string path_debug_field(const std::filesystem::path& path) {
  return path.empty() ? std::string() : ", path: " + debug_quote(path_text(path));
}

// An absent position prints as "None". The doubled braces are fmt's escape for literal braces in
// the Some(Position { ... }) form.
std::string position_debug(const std::optional<CsvPosition>& position) {
  if (!position) return "None";
  return fmt::format("Some(Position {{ byte: {}, line: {}, record: {} }})", position->byte,
                     position->line, position->record);
}

}  // namespace

IoError IoError::from_errno(int code, std::filesystem::path path) {
  // Keeping the code makes display append "(os error N)" and debug use the Os form. The message is
  // the strerror text of the code.
  return IoError{code, io_kind_for_errno(code), std::strerror(code), std::move(path)};
}

IoError IoError::other(std::string kind, std::string message, std::filesystem::path path) {
  // With no OS code, display shows only the path prefix and message, and debug uses the Custom
  // form with the given kind.
  return IoError{std::nullopt, std::move(kind), std::move(message), std::move(path)};
}

IoError IoError::from_reader(int code, std::string detail) {
  // A code of 0 gives an InvalidData Custom error whose message is the detail.
  if (code == 0) return other("InvalidData", std::move(detail));
  if (detail.empty()) return from_errno(code);
  // With both a code and a detail, the kind comes from the code but the detail replaces the
  // strerror text. No OS code is kept, so "(os error N)" is not printed.
  return IoError{std::nullopt, io_kind_for_errno(code), std::move(detail), {}};
}

std::string IoError::display() const {
  // Example: from_errno(ENOENT, "a.csv") displays as "a.csv: ", then the strerror text, then " (os
  // error N)", where N is the code.
  if (os_code) return fmt::format("{}{} (os error {})", path_prefix(path), message, *os_code);
  return path_prefix(path) + message;
}

std::string IoError::debug() const {
  if (os_code) {
    return fmt::format("Os {{ code: {}, kind: {}, message: {}{} }}", *os_code, kind,
                       debug_quote(message), path_debug_field(path));
  }
  return fmt::format("Custom {{ kind: {}, error: {}{} }}", kind, debug_quote(message),
                     path_debug_field(path));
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

CsvError CsvError::unclosed_quote(CsvPosition position, std::uint64_t field) {
  CsvError out;
  out.kind = CsvErrorKind::UnclosedQuote;
  out.position = position;
  out.field = field;
  return out;
}

// For the Io kind, io.display adds the IoError's own path after this CSV-level prefix.
std::string CsvError::display() const { return path_prefix(path) + kind_display(); }

std::string CsvError::kind_display() const {
  switch (kind) {
    case CsvErrorKind::Io:
      return io.display();
    case CsvErrorKind::Utf8:
      // With a position the text gives record, line, field and byte; without one, only the field
      // index and the detail.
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
    case CsvErrorKind::UnclosedQuote:
      // Prints 0 for record, line and byte when no position is held, so this kind always shows the
      // same four numbers.
      return fmt::format(
          "CSV parse error: record {} (line {}, field: {}, byte: {}): a quoted field is still "
          "open at the end of the file",
          position ? position->record : 0, position ? position->line : 0, field,
          position ? position->byte : 0);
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
  // Reached only for a kind value outside the enumerators; the detail is returned as it stands.
  return detail;
}

std::string CsvError::debug() const {
  return fmt::format("Error({}{})", kind_debug(), path_debug_field(path));
}

std::string CsvError::kind_debug() const {
  switch (kind) {
    case CsvErrorKind::Io:
      return fmt::format("Io({})", io.debug());
    case CsvErrorKind::Utf8:
      return fmt::format("Utf8 {{ pos: {}, field: {}, detail: {} }}", position_debug(position),
                         field, debug_quote(detail));
    case CsvErrorKind::UnequalLengths:
      // Expected length comes before found length here, while display names the found count first.
      return fmt::format("UnequalLengths {{ pos: {}, expected_len: {}, len: {} }}",
                         position_debug(position), expected_fields, found_fields);
    case CsvErrorKind::UnclosedQuote:
      return fmt::format("UnclosedQuote {{ pos: {}, field: {} }}", position_debug(position), field);
    case CsvErrorKind::Seek:
      return "Seek";
    case CsvErrorKind::Serialize:
      return fmt::format("Serialize({})", debug_quote(detail));
    case CsvErrorKind::Deserialize:
      return fmt::format("Deserialize {{ pos: {}, err: {} }}", position_debug(position),
                         debug_quote(detail));
  }
  return "Other";
}

std::string JsonError::display() const {
  if (line == 0) return path_prefix(path) + message;
  return fmt::format("{}{} at line {} column {}", path_prefix(path), message, line, column);
}

std::string JsonError::debug() const {
  return fmt::format("Error({}, line: {}, column: {}{})", debug_quote(message), line, column,
                     path_debug_field(path));
}

// Io, Csv and Json store the inner error as payload; InvalidArgument, MissingInput and Arrow store
// their text.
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

// Fills in only a path not already set, so an inner path is kept. The method consumes an rvalue,
// as in std::move(error).with_path(p), and returns the same error. Kinds holding text come back
// unchanged.
PipelineError PipelineError::with_path(const std::filesystem::path& path) && {
  if (auto* io = std::get_if<IoError>(&payload_); io && io->path.empty()) {
    io->path = path;
  } else if (auto* csv = std::get_if<CsvError>(&payload_);
             csv && csv->path.empty() && csv->io.path.empty()) {
    // Both the CSV path and the wrapped I/O path must be empty, since display prints each of them
    // and the path would otherwise appear twice.
    csv->path = path;
  } else if (auto* json = std::get_if<JsonError>(&payload_); json && json->path.empty()) {
    json->path = path;
  }
  return std::move(*this);
}

const std::string& PipelineError::text() const {
  // A static empty string, so the reference returned for the Io, Csv and Json kinds stays valid.
  static const std::string empty;
  const auto* text = std::get_if<std::string>(&payload_);
  return text ? *text : empty;
}

std::string pipeline_error_display_fmt(const PipelineError& error) {
  switch (error.kind()) {
    case PipelineError::Kind::Io:
      return "io error: " + error.as_io()->display();
    case PipelineError::Kind::Csv:
      return "csv error: " + error.as_csv()->display();
    case PipelineError::Kind::Json:
      return "json error: " + error.as_json()->display();
    case PipelineError::Kind::InvalidArgument:
      return "invalid argument: " + error.text();
    case PipelineError::Kind::MissingInput:
      // Example: missing_input("x.csv") displays as "missing required input: x.csv".
      return "missing required input: " + error.text();
    case PipelineError::Kind::Arrow:
      return "arrow read error: " + error.text();
  }
  return {};
}

std::string pipeline_error_log_fmt(const PipelineError& error) {
  // The display form passed through debug_escaped, so bytes in paths or texts cannot drive the
  // terminal or break the log line.
  return debug_escaped(pipeline_error_display_fmt(error));
}

std::string pipeline_error_debug_fmt(const PipelineError& error) {
  // Wraps each kind's debug form in its kind name; the text kinds are quoted with debug_quote.
  switch (error.kind()) {
    case PipelineError::Kind::Io:
      return "Io(" + error.as_io()->debug() + ")";
    case PipelineError::Kind::Csv:
      return "Csv(" + error.as_csv()->debug() + ")";
    case PipelineError::Kind::Json:
      return "Json(" + error.as_json()->debug() + ")";
    case PipelineError::Kind::InvalidArgument:
      return "InvalidArgument(" + debug_quote(error.text()) + ")";
    case PipelineError::Kind::MissingInput:
      return "MissingInput(" + debug_quote(error.text()) + ")";
    case PipelineError::Kind::Arrow:
      return "Arrow(" + debug_quote(error.text()) + ")";
  }
  return {};
}

}  // namespace corvane

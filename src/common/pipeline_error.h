#pragma once
// The program's one error type. Every fallible step returns Result<T>; the error
// travels unchanged to the stage wrapper and from there to main.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "common/debug_quote.h"

namespace corvane {

// An operating-system or file error as the I/O layer reports it.
struct IoError {
  std::optional<int> os_code;  // errno, when the failure came from the system
  std::string kind;            // e.g. "NotFound", "PermissionDenied", "InvalidData"
  std::string message;
  std::filesystem::path path;  // the file or folder it concerns; empty when unknown

  // The system's error for errno `code`, with its standard message.
  static IoError from_errno(int code, std::filesystem::path path = {});
  // An error without a system code (e.g. a short write).
  static IoError other(std::string kind, std::string message, std::filesystem::path path = {});
  // An input reader's failure: its errno `code` (0: none) and its own words,
  // if any. Without words, the system's error; with them, the kind of `code`
  // (a link that leads nowhere: ENOENT, ELOOP) or InvalidData without one.
  static IoError from_reader(int code, std::string detail);

  std::string display() const;
  std::string debug() const;
};

// Where a CSV record starts: record index (0-based, header is record 0),
// 1-based line, byte offset of the record's first byte.
struct CsvPosition {
  std::uint64_t record = 0;
  std::uint64_t line = 0;
  std::uint64_t byte = 0;
};

enum class CsvErrorKind { Io, Utf8, UnequalLengths, UnclosedQuote, Seek, Serialize, Deserialize };

// An error of the CSV reader or writer.
struct CsvError {
  CsvErrorKind kind = CsvErrorKind::Io;
  std::optional<CsvPosition> position;
  std::uint64_t field = 0;            // Utf8, UnclosedQuote: index of the offending field
  std::uint64_t found_fields = 0;     // UnequalLengths: this record's field count
  std::uint64_t expected_fields = 0;  // UnequalLengths: the previous record's
  std::string detail;                 // Utf8, Serialize, Deserialize
  IoError io;                         // Io
  std::filesystem::path path;         // the file read or written; empty when unknown

  static CsvError from_io(IoError error);
  static CsvError invalid_utf8(std::optional<CsvPosition> position, std::uint64_t field,
                               std::string detail);
  static CsvError unequal_lengths(std::optional<CsvPosition> position, std::uint64_t found,
                                  std::uint64_t expected);
  static CsvError unclosed_quote(CsvPosition position, std::uint64_t field);

  std::string display() const;
  std::string debug() const;

 private:
  std::string kind_display() const;
  std::string kind_debug() const;
};

// An error of the JSON reader: message, 1-based line and column (line 0: unknown).
struct JsonError {
  JsonError(std::string message_text, std::uint64_t at_line, std::uint64_t at_column,
            std::filesystem::path file = {})
      : message(std::move(message_text)), line(at_line), column(at_column), path(std::move(file)) {}

  std::string message;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  std::filesystem::path path;  // the file read; empty when unknown

  std::string display() const;
  std::string debug() const;
};

class PipelineError {
 public:
  enum class Kind { Io, Csv, Json, InvalidArgument, MissingInput, Arrow };

  static PipelineError io(IoError error);
  static PipelineError csv(CsvError error);
  static PipelineError json(JsonError error);
  static PipelineError invalid_argument(std::string text);
  static PipelineError missing_input(std::string text);
  static PipelineError arrow(std::string text);

  Kind kind() const { return kind_; }
  // The payload text of the three text variants; empty for the others.
  const std::string& text() const;
  const IoError* as_io() const { return std::get_if<IoError>(&payload_); }
  const CsvError* as_csv() const { return std::get_if<CsvError>(&payload_); }
  const JsonError* as_json() const { return std::get_if<JsonError>(&payload_); }

  // The same error naming the file or folder it came from, unless it names one
  // already. The text variants are returned as they are: their texts name
  // their files themselves.
  [[nodiscard]] PipelineError with_path(const std::filesystem::path& path) &&;

 private:
  PipelineError(Kind kind, std::variant<IoError, CsvError, JsonError, std::string> payload)
      : kind_(kind), payload_(std::move(payload)) {}

  Kind kind_;
  std::variant<IoError, CsvError, JsonError, std::string> payload_;
};

template <typename T>
using Result = std::expected<T, PipelineError>;
using Status = std::expected<void, PipelineError>;

inline std::unexpected<PipelineError> fail(PipelineError error) {
  return std::unexpected<PipelineError>(std::move(error));
}

// Ends the calling function with the error of `expr` (a Status or Result) if it has one.
#define CORVANE_TRY(expr)                                             \
  do {                                                                \
    if (auto corvane_try_result_ = (expr); !corvane_try_result_) {    \
      return ::corvane::fail(std::move(corvane_try_result_).error()); \
    }                                                                 \
  } while (false)

#define CORVANE_CONCAT_INNER_(a, b) a##b
#define CORVANE_CONCAT_(a, b) CORVANE_CONCAT_INNER_(a, b)
#define CORVANE_ASSIGN_OR_RETURN_IMPL_(result, lhs, expr)         \
  auto result = (expr);                                           \
  if (!result) return ::corvane::fail(std::move(result).error()); \
  lhs = std::move(*result)

// `CORVANE_ASSIGN_OR_RETURN(auto rows, read_rows(path));` declares `rows` with the
// value of a Result, or ends the calling function with its error.
#define CORVANE_ASSIGN_OR_RETURN(lhs, expr) \
  CORVANE_ASSIGN_OR_RETURN_IMPL_(CORVANE_CONCAT_(corvane_result_, __LINE__), lhs, expr)

// "missing required input: ..." and the like.
std::string pipeline_error_display_fmt(const PipelineError& error);
// The display form as the ERROR line on standard output shows it: escaped as the
// debug form on standard error escapes its texts (debug_escaped), so that a name
// in it, a folder or where a link leads, reads the same in both.
std::string pipeline_error_log_fmt(const PipelineError& error);
// "MissingInput(\"...\")" and the like, as written after "Error: ".
std::string pipeline_error_debug_fmt(const PipelineError& error);

}  // namespace corvane

/*
 * Maps each CSV reader error kind to its CsvError within a PipelineError, copying the record, line
 * and byte position for the kinds that report one.
 */
#include "common/csv_pipeline_error.h"

namespace corvane {

PipelineError csv_pipeline_error(const platform::CsvReadError& error) {
  const CsvPosition position{error.position.record, error.position.line, error.position.byte};
  switch (error.kind) {
    case platform::CsvReadErrorKind::Io:
      return PipelineError::csv(
          CsvError::from_io(IoError::from_reader(error.os_error, error.detail)));
    case platform::CsvReadErrorKind::Utf8:
      return PipelineError::csv(CsvError::invalid_utf8(position, error.field, error.detail));
    case platform::CsvReadErrorKind::UnequalLengths:
      return PipelineError::csv(
          CsvError::unequal_lengths(position, error.found_fields, error.expected_fields));
    case platform::CsvReadErrorKind::UnclosedQuote:
      return PipelineError::csv(CsvError::unclosed_quote(position, error.field));
  }
  // A kind outside the listed cases falls through to here and becomes an Io error named "Other"
  // with the reader's detail.
  return PipelineError::csv(CsvError::from_io(IoError::other("Other", error.detail)));
}

}  // namespace corvane

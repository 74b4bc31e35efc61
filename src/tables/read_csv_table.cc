/*
 * Wraps the reader's record loop. read_record gives an error, true for a record or false at the
 * end, and each reader error is turned into a Csv pipeline error.
 */
#include "tables/read_csv_table.h"

#include "common/csv_pipeline_error.h"

namespace corvane {

Result<std::vector<std::string>> read_table_header(platform::CsvReader& reader) {
  auto more = reader.read_record();
  if (!more) return fail(csv_pipeline_error(more.error()));
  std::vector<std::string> header;
  // A false first read means the file has no records, so the header is empty.
  if (*more) header.assign(reader.fields().begin(), reader.fields().end());
  return header;
}

Status read_remaining_records(platform::CsvReader& reader) {
  while (true) {
    auto more = reader.read_record();
    if (!more) return fail(csv_pipeline_error(more.error()));
    // The end of records returns success; no record is kept.
    if (!*more) return {};
  }
}

}  // namespace corvane

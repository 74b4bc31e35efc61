#pragma once
// A table of the output folder read as texts, one record at a time: only the
// record being handled is in memory, so a table of any size is read in the
// memory of its longest record.
//
// The reader is set as the stage needs it: comma-separated, double quotes for
// quoting, CR, LF or CR LF record ends, a leading byte-order mark skipped, the
// first record the header, every record as wide as the header, every field
// valid UTF-8, fields exactly as read (nothing trimmed).

#include <string>
#include <vector>

#include "common/pipeline_error.h"
#include "platform/csv/csv_reader.h"

namespace corvane {

// The header of a table just opened: the texts of its first record, none for a
// file of zero bytes. Errors: Csv with the reader's error.
[[nodiscard]] Result<std::vector<std::string>> read_table_header(platform::CsvReader& reader);

// Reads and checks every further record, keeping none, so that a malformed
// table is found even when nothing of it is copied. Errors: Csv.
[[nodiscard]] Status read_remaining_records(platform::CsvReader& reader);

}  // namespace corvane

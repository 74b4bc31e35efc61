#pragma once
// The safe copy of one table, written as the table is read: the header, then
// each record with every tested cell below the minimum replaced by the masked
// text.

#include <cstdint>
#include <string>
#include <vector>

#include "common/pipeline_error.h"
#include "platform/csv/csv_reader.h"
#include "tables/csv_table_file.h"

namespace corvane {

// Writes `header` and then every record left in `reader`, one at a time, into
// `copy` in the tables' CSV form (fields re-quoted where needed, line feeds, no
// byte-order mark), and returns the number of masked cells. `copy` is not
// finished. Errors: Csv when a record cannot be read (a ragged record, bad
// UTF-8) or written.
[[nodiscard]] Result<std::uint64_t> write_safe_copy(platform::CsvReader& reader,
                                                    const std::vector<std::string>& header,
                                                    std::uint64_t min_cell, CsvTableFile& copy);

}  // namespace corvane

#pragma once
// Columns that identify individuals: a table holding one never leaves the server.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// True when the header, once its ASCII letters are lower-cased and every "_",
// "-", ".", white space character and invisible format character (zero-width
// space, joiners, byte-order mark, soft hyphen, direction marks) is dropped,
// equals one of the identifier names so normalised (person_id, pair_id, case_id,
// ..., the person numbers pnr, cpr and cpr_nr). So "PersonID", "person-id",
// "person id" and " person_id" all block a table.
bool is_identifier_column(std::string_view header);

// The identifier headers as written, in header order, joined by ","; none when
// the table has no identifier column.
std::optional<std::string> blocked_reason(const std::vector<std::string>& headers);

}  // namespace corvane

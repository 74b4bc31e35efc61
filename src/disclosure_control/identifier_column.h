#pragma once
// Columns that identify individuals: a table holding one never leaves the server.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// True when the header, without surrounding white space and a leading byte-order
// mark and with its ASCII letters lower-cased, is one of the identifier names
// (person_id, pair_id, case_id, ...). Padding must not let " person_id" through.
bool is_identifier_column(std::string_view header);

// The identifier headers as written, in header order, joined by ","; none when
// the table has no identifier column.
std::optional<std::string> blocked_reason(const std::vector<std::string>& headers);

}  // namespace corvane

#pragma once
// Which column names stand for counts of people or records, whose small values
// must not leave the server. When in doubt a name counts: a rate masked for
// nothing costs little, a small count let through cannot be taken back.

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// True when `name` (a header, or the metric text of a long-format record),
// trimmed of white space, is count-like:
//  (a) it is "n" in either case;
//  (b) its first word is "n" in either case, words being split at every byte
//      that is no ASCII letter or digit and between a lower-case letter and an
//      upper-case one after it ("n_zero", "n.rows", "N cases", "nPatients");
//  (c) with ASCII letters lower-cased and every "discount" taken out, it
//      contains one of the count names (count, persons, pairs, deaths, n_rows,
//      ...) anywhere ("EventCount", "recordcount", "accounts"; not
//      "discount_rate");
//  (d) lower-cased, it contains "people", "patients", "individuals", "births"
//      or "packages" anywhere.
bool is_count_like_name(std::string_view name);

// The positions of the count-like headers, ascending.
std::vector<std::size_t> count_like_columns(const std::vector<std::string>& headers);

}  // namespace corvane

#pragma once
// Which column names stand for counts of people or records, whose small values
// must not leave the server.

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// True when `name` (a header, or the metric text of a long-format record) is
// count-like: with its ASCII letters lower-cased and its white space trimmed it is
// "n", or one of the count words below, split into words the same way, appears
// as a run of consecutive words of the name. Words are the runs of ASCII letters
// and digits; everything else separates them. So "n_positive", "scd_n_persons"
// and "person_years" are count-like, while "discount_rate" and "scd_n" are not.
bool is_count_like_name(std::string_view name);

// The positions of the count-like headers, ascending.
std::vector<std::size_t> count_like_columns(const std::vector<std::string>& headers);

}  // namespace corvane

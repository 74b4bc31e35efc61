#pragma once
// Texts written as double-quoted literals in the debug form of an error.

#include <string>
#include <string_view>

namespace corvane {

// `text` between double quotes: quotes and backslashes escaped; line feed,
// carriage return, tab and NUL as \n, \r, \t, \0; other characters that are
// not printable, and combining marks, as \u{hex}; invalid UTF-8 as U+FFFD.
std::string debug_quote(std::string_view text);

// `text` escaped as debug_quote escapes it, but neither quoted nor with its
// double quotes escaped: a name on a line of standard output, which quotes
// nothing, shown as the error on standard error shows it.
std::string debug_escaped(std::string_view text);

}  // namespace corvane

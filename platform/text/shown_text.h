#pragma once
// Text from an input or the file system (a column name, where a link leads) as
// a message shows it: one short line, whatever the text holds. A column name
// can be a whole record of a file without a header, or a cell of any length,
// and messages are written where no disclosure control looks.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::size_t kShownTextBytes = 64;

// Line breaks, tabs and other control characters escaped (\n, \r, \t,
// \u{1b}), bytes that form no UTF-8 character shown as U+FFFD; a text longer
// than `max_bytes` so written is cut after a character and ends in
// "…(N bytes)", N its own length.
std::string shown_text(std::string_view text, std::size_t max_bytes = kShownTextBytes);

// A file's column name as a list of them shows it: as shown_text, and such
// that two names never look alike and none reorders the line. A backslash is
// doubled, so that "\n" is only ever an escaped line break, format characters
// (bidirectional controls, zero-width characters, the byte-order mark:
// Unicode's Cf) are escaped as \u{202e}, and each byte that forms no UTF-8
// character as \xff, so that it never reads as a U+FFFD the name holds.
std::string shown_name(std::string_view name, std::size_t max_bytes = kShownTextBytes);

// A name as a list "(a, b)" of them shows it: as shown_name, and a comma or a
// closing parenthesis escaped with a backslash (\, \)), so that no name reads as
// two, or ends the list and writes what follows it. A backslash is already
// doubled, so "\," is only ever an escaped comma. A list too long to show
// whole ends "(a, b and 5 more)", so the blank of a name that ends in " and 5
// more" (any digits) is escaped as \u{20}: "b\u{20}and 5 more" is one name.
std::string shown_listed_name(std::string_view name, std::size_t max_bytes = kShownTextBytes);

}  // namespace platform

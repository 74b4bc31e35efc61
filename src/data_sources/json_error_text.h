#pragma once
// The JSON parser's message for a syntax error, told without the input. The
// parser quotes the token it was reading ("...; last read: '<token>'", "number
// overflow parsing '<token>'"), and a token can be a whole string of the file:
// a register value, of any length. What remains says what was wrong in a short
// text of the parser's own; the caller adds the file, line and column.

#include <string>
#include <string_view>

namespace corvane {

// `what` is the parser's exception text, `id` its number (101: syntax error,
// 406: number overflow) and `token` the token text the parser reported with it.
std::string json_error_text(std::string_view what, int id, std::string_view token);

}  // namespace corvane

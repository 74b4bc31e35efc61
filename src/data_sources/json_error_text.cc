#include "data_sources/json_error_text.h"

namespace corvane {

std::string json_error_text(std::string_view what, int id, std::string_view token) {
  // "[json.exception.out_of_range.406] number overflow parsing '<token>'"
  if (id == 406) return "number overflow";
  // "[json.exception.parse_error.101] parse error at line 1, column 5: <message>"
  if (what.starts_with("[json.exception.")) {
    const auto end = what.find("] ");
    if (end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  if (what.starts_with("parse error")) {
    const auto colon = what.find(": ");
    if (colon != std::string_view::npos) what.remove_prefix(colon + 2);
  }
  // "<what was wrong>; last read: '<token>'[; expected <kind of token>]": the
  // parser's own texts come before and after the token.
  constexpr std::string_view kLastRead = "; last read: '";
  const auto at = what.find(kLastRead);
  if (at == std::string_view::npos) return std::string(what);
  std::string text(what.substr(0, at));
  const std::string_view rest = what.substr(at + kLastRead.size());
  if (rest.size() > token.size() && rest.starts_with(token) && rest[token.size()] == '\'') {
    text += rest.substr(token.size() + 1);
  }
  return text;
}

}  // namespace corvane

/*
 * One escaping loop serves both forms: debug_quote wraps its output in double quotes and escapes
 * the quotes inside, while debug_escaped leaves quotes bare and adds no wrapping.
 */
#include "common/debug_quote.h"

#include <fmt/format.h>

#include "common/debug_escape_table.h"
#include "platform/text/utf8.h"

namespace corvane {
namespace {

void append_escaped(std::string& out, std::string_view text, bool quoted) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = platform::decode_utf8(text, pos);
    switch (c) {
      case U'"':
        out += quoted ? "\\\"" : "\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\0':
        out += "\\0";
        break;
      default:
        if (needs_debug_escape(c)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
          platform::append_utf8(out, c);
        }
    }
  }
}

}  // namespace

std::string debug_quote(std::string_view text) {
  std::string out = "\"";
  // Room for the text and both quotes; any escape can still make the string grow.
  out.reserve(text.size() + 2);
  append_escaped(out, text, true);
  out += '"';
  return out;
}

std::string debug_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, false);
  return out;
}

}  // namespace corvane

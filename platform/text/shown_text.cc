#include "platform/text/shown_text.h"

#include <fmt/format.h>

#include "platform/text/format_character.h"
#include "platform/text/utf8.h"

namespace platform {
namespace {

// C0 and C1 controls, DEL, and the two Unicode line and paragraph separators:
// what would break the line or drive the terminal.
bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// How much a text is escaped beyond its controls: a name also has its
// backslashes doubled and its format characters escaped; a listed name its
// commas and closing parentheses as well.
enum class Escapes { kControls, kName, kListedName };

std::string escaped(std::string_view text, std::size_t max_bytes, Escapes escapes) {
  const bool unambiguous = escapes != Escapes::kControls;
  const bool listed = escapes == Escapes::kListedName;
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t before = out.size();
    const char32_t c = decode_utf8(text, pos);
    if (c == U'\n') {
      out += "\\n";
    } else if (c == U'\r') {
      out += "\\r";
    } else if (c == U'\t') {
      out += "\\t";
    } else if (unambiguous && c == U'\\') {
      out += "\\\\";
    } else if (listed && (c == U',' || c == U')')) {
      out += '\\';
      out += static_cast<char>(c);
    } else if (is_control(c) || (unambiguous && is_format_character(c))) {
      out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
    } else {
      append_utf8(out, c);
    }
    // An escape is cut whole, never in half.
    if (out.size() > max_bytes) {
      out.resize(before);
      return out + fmt::format("\u2026({} bytes)", text.size());
    }
  }
  return out;
}

}  // namespace

std::string shown_text(std::string_view text, std::size_t max_bytes) {
  return escaped(text, max_bytes, Escapes::kControls);
}

std::string shown_name(std::string_view name, std::size_t max_bytes) {
  return escaped(name, max_bytes, Escapes::kName);
}

std::string shown_listed_name(std::string_view name, std::size_t max_bytes) {
  return escaped(name, max_bytes, Escapes::kListedName);
}

}  // namespace platform

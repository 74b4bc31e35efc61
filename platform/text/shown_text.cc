#include "platform/text/shown_text.h"

#include <fmt/format.h>

#include "platform/text/utf8.h"

namespace platform {
namespace {

// C0 and C1 controls, DEL, and the two Unicode line and paragraph separators:
// what would break the line or drive the terminal.
bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

}  // namespace

std::string shown_text(std::string_view text, std::size_t max_bytes) {
  std::string shown;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t before = shown.size();
    const char32_t c = decode_utf8(text, pos);
    if (c == U'\n') {
      shown += "\\n";
    } else if (c == U'\r') {
      shown += "\\r";
    } else if (c == U'\t') {
      shown += "\\t";
    } else if (is_control(c)) {
      shown += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
    } else {
      append_utf8(shown, c);
    }
    if (shown.size() > max_bytes) {
      shown.resize(before);
      return shown + fmt::format("\u2026({} bytes)", text.size());
    }
  }
  return shown;
}

}  // namespace platform
